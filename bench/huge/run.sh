#!/usr/bin/env bash
# quorvel-expand over files of 1k, 10k and 100k annotated functions (each five lines, a local
# and a tail), and huge_bench for one function of 1k, 10k and 100k lines. Prints one line per
# file: functions, bytes in, seconds (best of 3), microseconds per function.
# Usage: bench/huge/run.sh [WORKDIR]   after cmake --preset release && cmake --build --preset release
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
expand="$repo/build-release/quorvel-expand"
work="${1:-$(mktemp -d /tmp/qv-huge.XXXXXX)}"
mkdir -p "$work"
for n in 1000 10000 100000; do
  f="$work/fns_$n.rs"
  python3 - "$n" > "$f" <<'PY'
import sys
n = int(sys.argv[1])
print("use quorvel::instrument;")
for i in range(n):
    print(f"#[instrument(level = \"debug\", skip(y))]\nfn f{i}(x: u64, y: &str) -> u64 {{\n"
          f"    let a = x + {i};\n    a * y.len() as u64\n}}")
PY
  best=""
  for _ in 1 2 3; do
    s=$(date +%s.%N)
    "$expand" "$f" > "$work/out_$n.rs"
    e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  printf "quorvel-expand %7d functions %10d bytes %8.3f s %7.2f us/function\n" \
    "$n" "$(wc -c < "$f")" "$best" "$(echo "$best * 1000000 / $n" | bc -l)"
done
"$repo/build-release/huge_bench" --benchmark_repetitions=1
