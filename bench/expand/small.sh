#!/usr/bin/env bash
# A crate of N small functions (one or two statements each), as a new user would instrument a
# whole crate: `cargo check` instructions and peak memory of the crate's rustc, without the
# attribute (a), with it (c), and pre-expanded by quorvel-expand (d).
#
#   bash bench/expand/small.sh               # N=10000; about 15 minutes under callgrind
#   N=2000 CPUS=4-7 bash bench/expand/small.sh
#
# Instructions: callgrind on the crate's rustc alone (rustc-wrapper.sh), one check per variant,
# the three at once on the cores of CPUS. Peak memory: /usr/bin/time -v on the same rustc,
# "Maximum resident set size". The table goes to $OUT/table.md.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
OUT=${OUT:-$ROOT/target-bench/small}
N=${N:-10000}
CPUS=${CPUS:-0-3}
SNAP=$OUT/snapshot
mkdir -p "$OUT"
pin() { taskset -c "$CPUS" "$@"; }

"$HERE/snapshot.sh" "$SNAP"
cmake -S "$SNAP" -B "$OUT/tool-build" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_CARGO_TESTS=OFF \
  >"$OUT/tool-build.log" 2>&1 || { cat "$OUT/tool-build.log" >&2; exit 1; }
pin cmake --build "$OUT/tool-build" --target quorvel-expand -j4 >>"$OUT/tool-build.log" 2>&1 ||
  { tail -30 "$OUT/tool-build.log" >&2; exit 1; }

gen() {
  rm -rf "$OUT/$1/crate"
  python3 "$HERE/gen.py" "$OUT/$1/crate" --small --n "$N" --attr "$2" \
    --runtime-path "$SNAP/quorvel" --identity-path "$ROOT/bench/bridge/macros" --refs-path "$HERE/refs"
}
gen a none
gen c instrument
rm -rf "$OUT/d/crate" && mkdir -p "$OUT/d/crate/src"
cp "$OUT/c/crate/Cargo.toml" "$OUT/d/crate/"
"$OUT/tool-build/quorvel-expand" "$OUT/c/crate/src/lib.rs" >"$OUT/d/crate/src/lib.rs"
rustfmt --edition 2021 "$OUT/d/crate/src/lib.rs" 2>"$OUT/d/rustfmt.log" || true

cargo_env() {
  export CARGO_TARGET_DIR=$OUT/$1/target CARGO_INCREMENTAL=0 RUSTC_WRAPPER=$HERE/rustc-wrapper.sh
  unset EXPAND_BENCH_OUT
}
for v in a c d; do
  (
    cd "$OUT/$v/crate"
    cargo_env "$v"
    if [[ $v != a ]]; then rm -rf "$CARGO_TARGET_DIR" && cp -a "$OUT/a/target" "$CARGO_TARGET_DIR"; fi
    pin cargo check -q --offline -j4 2>"$OUT/$v/check.log" || { tail -40 "$OUT/$v/check.log" >&2; exit 1; }
  )
done

measure() { # variant meter
  cd "$OUT/$1/crate"
  cargo_env "$1"
  touch src/lib.rs
  EXPAND_BENCH_METER=$2 EXPAND_BENCH_OUT=$OUT/$1/$2 pin cargo check -q --offline -j1 2>>"$OUT/$1/check.log"
}
# Peak memory first, one at a time; then the instruction counts side by side.
for v in a c d; do (measure "$v" time); done
for v in a c d; do (measure "$v" callgrind) & done
wait

python3 - "$OUT" "$N" <<'PY' | tee "$OUT/table.md"
import re, sys
out, n = sys.argv[1], int(sys.argv[2])
names = {"a": "no attributes", "c": "#[instrument]", "d": "pre-expanded, no macro"}
ins, rss = {}, {}
for v in names:
    ins[v] = int(re.search(r"^summary: (\d+)", open(f"{out}/{v}/callgrind").read(), re.M).group(1))
    rss[v] = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", open(f"{out}/{v}/time").read()).group(1))
print(f"N = {n} small functions; rustc alone, `cargo check`.\n")
print("| variant | instructions (M) | x (a) | peak RSS (MB) | x (a) |")
print("| --- | ---: | ---: | ---: | ---: |")
for v, label in names.items():
    print(f"| ({v}) {label} | {ins[v] / 1e6:,.0f} | {ins[v] / ins['a']:.2f} | {rss[v] / 1024:,.0f} | {rss[v] / rss['a']:.2f} |")
print(f"\nper function: (c - a) {(ins['c'] - ins['a']) / n / 1e3:,.0f} k, (d - a) {(ins['d'] - ins['a']) / n / 1e3:,.0f} k, "
      f"(c - d) {(ins['c'] - ins['d']) / n / 1e3:,.0f} k instructions")
PY
