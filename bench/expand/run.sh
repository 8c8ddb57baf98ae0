#!/usr/bin/env bash
# What `#[instrument]` costs in `cargo check`, against the same crate without it.
#
#   bash bench/expand/run.sh
#   N=200 ROUNDS=3 CPUS=4-7 bash bench/expand/run.sh
#
# Four crates of the same N generated functions (gen.py), each checked in the dev profile
# (`cargo check`, proc macros unoptimised as users build them; the C++ engine is -O2):
#   a  none        no attributes
#   b  identity    `#[instrument(...)]` bound to a zero-dependency attribute that hands the
#                  item back (bench/bridge/macros, `identity`)
#   c  instrument  the real `#[instrument(...)]`
#   d  expanded    crate c with every function replaced by what quorvel-expand makes of it,
#                  so no macro runs at all
# Each is checked once to build its dependencies; then ROUNDS timed checks, interleaved
# (a b c d, b c d a, ...), of the crate alone after touching its source; then one check whose
# rustc runs under an instruction counter: `perf stat -e instructions:u` when the machine's
# counters work, else callgrind (which also gives the instructions inside the macro calls).
# Reported per function: (d - a), what checking the code the macro writes costs, (c - d), the
# macro's own cost, and (b - a), the floor of calling any attribute. Everything is written under
# target-bench/expand/ (never committed); the table goes to $OUT/table.md.
#
# Optional variants (EXTRA="o2 t s"), each compared with (a):
#   o2  crate c with the engine compiled -O2 (as in a release build of the macro)
#   t   a reference attribute that asks for the whole item's text in one call (refs/)
#   s   a reference attribute that walks the signature and asks for the body's text (refs/)
#
# Knobs: N (functions, 1000), ROUNDS (timed checks per variant, 5), CPUS (cores the whole run
# is pinned to, 0-3), JOBS (counted checks run at once, 4), METER (perf or callgrind; default:
# perf when it counts here), EXTRA, OUT.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
OUT=${OUT:-$ROOT/target-bench/expand}
N=${N:-1000}
ROUNDS=${ROUNDS:-5}
CPUS=${CPUS:-0-3}
JOBS=${JOBS:-4}
SNAP=$OUT/snapshot
IDENTITY=$ROOT/bench/bridge/macros
VARIANTS="a b c d ${EXTRA:-}"

if [[ -z "${METER:-}" ]]; then
  if perf stat -x, -e instructions:u true 2>&1 >/dev/null | grep -q '^[0-9]'; then
    METER=perf
  else
    METER=callgrind
  fi
fi
echo "instruction counter: $METER; pinned to cores $CPUS" >&2
pin() { taskset -c "$CPUS" "$@"; }

mkdir -p "$OUT"
start=$(date +%s)

# 1. The macro crate, the runtime and the tool as they stand now, frozen for the whole run.
"$HERE/snapshot.sh" "$SNAP"
echo "snapshot of $(tr '\n' ' ' <"$SNAP/REVISION")" >&2
cmake -S "$SNAP" -B "$OUT/tool-build" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_CARGO_TESTS=OFF \
  >"$OUT/tool-build.log" 2>&1 || { cat "$OUT/tool-build.log" >&2; exit 1; }
pin cmake --build "$OUT/tool-build" --target quorvel-expand -j4 >>"$OUT/tool-build.log" 2>&1 ||
  { tail -30 "$OUT/tool-build.log" >&2; exit 1; }
EXPAND=$OUT/tool-build/quorvel-expand

# 2. The crates.
gen() {
  rm -rf "$OUT/$1/crate"
  python3 "$HERE/gen.py" "$OUT/$1/crate" --n "$N" --attr "$2" \
    --runtime-path "$SNAP/quorvel" --identity-path "$IDENTITY" --refs-path "$HERE/refs"
}
gen a none
gen b identity
gen c instrument
rm -rf "$OUT/d/crate"
mkdir -p "$OUT/d/crate/src"
cp "$OUT/c/crate/Cargo.toml" "$OUT/d/crate/"
"$EXPAND" "$OUT/c/crate/src/lib.rs" >"$OUT/d/crate/src/lib.rs"
for v in ${EXTRA:-}; do
  case $v in
    o2) rm -rf "$OUT/o2/crate" && mkdir -p "$OUT/o2" && cp -r "$OUT/c/crate" "$OUT/o2/crate" ;;
    t) gen t item_text ;;
    s) gen s body_text ;;
    *) echo "unknown variant $v" >&2; exit 1 ;;
  esac
done
# The tool writes the file as one line, and rustc pays per span for the column on a long line
# (in one trial `SourceMap::lookup_char_pos` took 28 % of the check); formatted, the crate is
# what a user reading the expansion would have.
if ! rustfmt --edition 2021 "$OUT/d/crate/src/lib.rs" 2>"$OUT/d/rustfmt.log"; then
  echo "warning: rustfmt failed on the pre-expanded crate (see $OUT/d/rustfmt.log); checking it unformatted" >&2
fi

# 3. Dependencies built once per variant (in its own target directory: cargo would take the
# four crates, which share a name, for one), and every crate shown to compile.
cargo_env() {
  export CARGO_TARGET_DIR=$OUT/$1/target CARGO_INCREMENTAL=0 RUSTC_WRAPPER=$HERE/rustc-wrapper.sh
  # Flags after the build script's own: the last -O wins.
  if [[ $1 == o2 ]]; then export CXXFLAGS="${CXXFLAGS:-} -O2"; fi
  unset EXPAND_BENCH_OUT
}
for v in $VARIANTS; do
  (
    cd "$OUT/$v/crate"
    cargo_env "$v"
    # The others start from a's build of the dependencies, which is then fresh for them too.
    if [[ $v != a ]]; then rm -rf "$CARGO_TARGET_DIR" && cp -a "$OUT/a/target" "$CARGO_TARGET_DIR"; fi
    pin cargo check -q --offline -j4 2>"$OUT/$v/check.log" || { tail -40 "$OUT/$v/check.log" >&2; exit 1; }
  ) || { echo "variant $v does not compile; see $OUT/$v/check.log" >&2; exit 1; }
done

# 4. Wall time, interleaved: round r starts at the r-th variant.
: >"$OUT/wall.txt"
set -- $VARIANTS
for ((r = 0; r < ROUNDS; r++)); do
  order=$(printf '%s\n' "$@" "$@" | sed -n "$((r % $# + 1)),$((r % $# + $#))p")
  for v in $order; do
    (
      cd "$OUT/$v/crate"
      cargo_env "$v"
      touch src/lib.rs
      s=$(date +%s%N)
      pin cargo check -q --offline -j4 2>>"$OUT/$v/check.log"
      e=$(date +%s%N)
      echo "$v $(( (e - s) / 1000000 ))" >>"$OUT/wall.txt"
    )
  done
  echo "wall round $((r + 1))/$ROUNDS done" >&2
done

# 5. Instructions of the crate's rustc, the variants side by side.
count_variant() {
  local v=$1
  cd "$OUT/$v/crate"
  cargo_env "$v"
  rm -f "$OUT/$v/counted" "$OUT/$v/counted".*
  touch src/lib.rs
  EXPAND_BENCH_METER=$METER EXPAND_BENCH_OUT=$OUT/$v/counted \
    pin cargo check -q --offline -j1 2>>"$OUT/$v/check.log"
  local total macro=0
  if [[ $METER == perf ]]; then
    total=$(awk -F, '/instructions/ {print $1; exit}' "$OUT/$v/counted")
  else
    total=$(awk '/^summary:/ {print $2}' "$OUT/$v/counted")
    macro=$(callgrind_annotate --inclusive=yes --threshold=100 "$OUT/$v/counted" 2>/dev/null |
      awk '/AttrProcMacro as rustc_expand::base::AttrProcMacro>::expand / {gsub(",", "", $1); print $1; exit}')
  fi
  echo "$v ${total:-0} ${macro:-0}" >"$OUT/$v/instructions"
  echo "$v: $total instructions, ${macro:-0} in the macro calls" >&2
}
export -f count_variant cargo_env pin
export OUT HERE METER CPUS
printf '%s\n' $VARIANTS | xargs -P "$JOBS" -I{} bash -c 'count_variant {}'

# Where the instructions inside the macro calls go, for (c).
if [[ $METER == callgrind ]]; then
  python3 "$HERE/breakdown.py" "$OUT/c/counted" "$N" --depth 5 --min 1.5 >"$OUT/breakdown.txt" || true
fi

# 6. The table.
python3 - "$OUT" "$N" "$METER" "$(( $(date +%s) - start ))" $VARIANTS <<'PY' | tee "$OUT/table.md"
import statistics, sys
out, n, meter, secs = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
labels = {"a": "no attributes", "b": "identity attribute", "c": "#[instrument]",
          "d": "pre-expanded, no macro", "o2": "#[instrument], engine -O2",
          "t": "reference: the item's text", "s": "reference: signature walked, body's text"}
names = {v: labels[v] for v in sys.argv[5:]}
instr, macro, wall = {}, {}, {v: [] for v in names}
for v in names:
    _, t, m = open(f"{out}/{v}/instructions").read().split()
    instr[v], macro[v] = int(t), int(m)
for line in open(f"{out}/wall.txt"):
    v, ms = line.split()
    wall[v].append(int(ms) / 1000)
src = {v: len(open(f"{out}/{v}/crate/src/lib.rs", "rb").read()) for v in names}
med = {v: statistics.median(wall[v]) for v in names}

print(f"N = {n} functions, {src['a'] / n:.0f} bytes each without attributes; "
      f"counter: {meter}; {len(wall['a'])} timed checks per variant; whole run {secs} s.\n")
print("| variant | rustc instructions (M) | inside the macro calls, per function | "
      "cargo check wall, median (min-max) |")
print("| --- | ---: | ---: | ---: |")
for v, label in names.items():
    inside = f"{macro[v] / n / 1000:,.0f} k" if macro[v] else ""
    w = wall[v]
    print(f"| ({v}) {label} | {instr[v] / 1e6:,.1f} | {inside} | "
          f"{med[v]:.2f} s ({min(w):.2f}-{max(w):.2f}) |")
per = lambda x, y: (instr[x] - instr[y]) / n / 1000
print()
print("| figure | per function | target |")
print("| --- | ---: | --- |")
print(f"| (d - a) checking the code it writes | {per('d', 'a'):,.0f} k instructions | at most 5,000 k |")
print(f"| (c - d) the macro's own cost | {per('c', 'd'):,.0f} k instructions | at most 250 k |")
print(f"| (b - a) floor of calling an attribute | {per('b', 'a'):,.0f} k instructions | |")
print(f"| (c - a) the macro and the code it writes | {per('c', 'a'):,.0f} k instructions | |")
print(f"| wall (c) / (d), medians | {med['c'] / med['d']:.3f} x | at most 1.05 x |")
print(f"| instructions (c) / (d) | {instr['c'] / instr['d']:.3f} x | |")
if "o2" in names:
    print(f"| (o2 - d) the macro's own cost, engine -O2 | {per('o2', 'd'):,.0f} k instructions | at most 250 k |")
    print(f"| wall (o2) / (d), medians | {med['o2'] / med['d']:.3f} x | at most 1.05 x |")
for v in ("t", "s"):
    if v in names:
        print(f"| ({v} - a) {names[v]} | {per(v, 'a'):,.0f} k instructions | |")
PY
