#!/usr/bin/env bash
# Instructions per call of a plain and an `#[instrument]`ed function, sync and async, with no
# collector, with one that does not want the span's level, and with the recording collector;
# in a release and a debug build. Counted with callgrind on the whole program, twice per case
# (LOW and HIGH calls), the difference divided by HIGH - LOW.
#
#   bash bench/runtime/run.sh            # the table goes to stdout and $OUT/table.md
#   LOW=1000 HIGH=21000 bash bench/runtime/run.sh
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
OUT=${OUT:-$ROOT/target-bench/runtime}
LOW=${LOW:-1000}
HIGH=${HIGH:-21000}
export CARGO_TARGET_DIR=$OUT/target
mkdir -p "$OUT"
cd "$HERE"
cargo build -q --offline --release
cargo build -q --offline

count() { # profile function collector calls
  local file=$OUT/cg.$1.$2.$3.$4
  valgrind --tool=callgrind --callgrind-out-file="$file" --log-file="$file.log" \
    "$CARGO_TARGET_DIR/$1/runtime-bench" "$2" "$3" "$4"
  awk '/^summary:/ {print $2}' "$file"
}

{
  echo "Instructions per call (callgrind; ($HIGH - $LOW) calls), $(rustc --version)."
  echo
  echo "| function | collector | release | debug |"
  echo "| --- | --- | ---: | ---: |"
  for f in sync-plain sync-instrumented async-plain async-instrumented async-two-awaits; do
    for c in none filtered recording; do
      row="| $f | $c |"
      for p in release debug; do
        lo=$(count "$p" "$f" "$c" "$LOW")
        hi=$(count "$p" "$f" "$c" "$HIGH")
        row="$row $(awk -v a="$lo" -v b="$hi" -v n=$((HIGH - LOW)) 'BEGIN {printf "%.1f", (b - a) / n}') |"
      done
      echo "$row"
    done
  done
} | tee "$OUT/table.md"
