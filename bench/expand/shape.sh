#!/usr/bin/env bash
# What each piece of the generated shape costs `cargo check`: the pre-expanded crate (d) that
# run.sh left in $OUT, edited by shape.py one piece at a time, each variant's rustc counted with
# callgrind. Run run.sh first (any N).
#
#   bash bench/expand/shape.sh                         # the variants that apply to the current shape
#   VARIANTS="no_hint no_checks" JOBS=2 bash bench/expand/shape.sh
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
OUT=${OUT:-$ROOT/target-bench/expand}
CPUS=${CPUS:-0-3}
JOBS=${JOBS:-4}
VARIANTS=${VARIANTS:-no_hint no_closure no_inner_future no_checks no_cfg_all no_span_event}
[[ -f $OUT/d/crate/src/lib.rs && -f $OUT/d/instructions ]] || { echo "run bench/expand/run.sh first" >&2; exit 1; }
N=$(grep -c '^\(pub \)\?\(async \)\?fn \|^    pub \(async \)\?fn ' "$OUT/a/crate/src/lib.rs")

one() {
  local v=$1 dir=$OUT/shape/$1
  rm -rf "$dir" && mkdir -p "$dir"
  cp -r "$OUT/d/crate" "$dir/crate"
  python3 "$HERE/shape.py" "$OUT/d/crate/src/lib.rs" "$dir/crate/src/lib.rs" "$v" || return 1
  cp -a "$OUT/d/target" "$dir/target"
  cd "$dir/crate"
  export CARGO_TARGET_DIR=$dir/target CARGO_INCREMENTAL=0 RUSTC_WRAPPER=$HERE/rustc-wrapper.sh
  touch src/lib.rs
  EXPAND_BENCH_METER=callgrind EXPAND_BENCH_OUT=$dir/counted \
    taskset -c "$CPUS" cargo check -q --offline -j1 2>"$dir/check.log" || { tail -20 "$dir/check.log" >&2; exit 1; }
  awk '/^summary:/ {print $2}' "$dir/counted" >"$dir/instructions"
}
export -f one
export OUT HERE CPUS
printf '%s\n' $VARIANTS | xargs -P "$JOBS" -I{} bash -c 'one {}'

python3 - "$OUT" "$N" $VARIANTS <<'PY' | tee "$OUT/shape.md"
import sys
out, n, variants = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
a = int(open(f"{out}/a/instructions").read().split()[1])
d = int(open(f"{out}/d/instructions").read().split()[1])
print(f"N = {n}; (d - a) = {(d - a) / n / 1e3:,.0f} k instructions per function.\n")
print("| variant | rustc instructions (M) | saved per function | (variant - a) per function |")
print("| --- | ---: | ---: | ---: |")
for v in variants:
    x = int(open(f"{out}/shape/{v}/instructions").read())
    print(f"| {v} | {x / 1e6:,.1f} | {(d - x) / n / 1e3:,.0f} k | {(x - a) / n / 1e3:,.0f} k |")
PY
