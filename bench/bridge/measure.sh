#!/usr/bin/env bash
# Measures what crossing the compiler's proc-macro interface costs, per annotated function.
#
#   bash bench/bridge/measure.sh            # N=1000 functions, all variants
#   N=200 JOBS=4 VARIANTS="baseline identity quorvel" bash bench/bridge/measure.sh
#
# For each variant a crate of N generated functions (gen.py) is checked with `cargo check`
# once to build its macro, then checked again with only the generated crate's rustc run under
# callgrind (rustc-wrapper.sh). Reported: all instructions of that rustc, and those inside the
# attribute-macro calls (inclusive cost of rustc's `AttrProcMacro::expand`: the macro and the
# compiler's side of every call it makes). Per function = (variant - baseline) / N.
# Everything is written under target-bench/bridge/ (never committed).
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
OUT=${OUT:-$ROOT/target-bench/bridge}
N=${N:-1000}
JOBS=${JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}
REF=$HERE/macros
SNAP=$OUT/quorvel-macros

ALL="baseline identity walk rebuild quorvel
  runs-tok runs-tokc runs-str-1 runs-str-2 runs-str-4 runs-str-8 runs-str-16 runs-str-all"
VARIANTS=${VARIANTS:-$ALL}

mkdir -p "$OUT"
# The macro crate as it stands in the working tree, frozen for the whole run.
"$HERE/snapshot.sh" "$SNAP"
# The real macro is used through its runtime, whose paths the code it writes names: the whole
# workspace, frozen the same way.
SNAP_ALL=$OUT/workspace
"$ROOT/bench/expand/snapshot.sh" "$SNAP_ALL"

# variant -> "package|path|attribute|CXXFLAGS|QV_RUN_MODE|QV_RUN_LEN"
variant_fields() {
  case $1 in
    baseline) echo "|||||" ;;
    identity|walk|rebuild) echo "bridge-ref-macros|$REF|$1|||" ;;
    quorvel) echo "quorvel|$SNAP_ALL/quorvel|instrument||||" ;;
    runs-tok|runs-tokc) echo "bridge-ref-macros|$REF|runs||${1#runs-}|" ;;
    runs-str-all) echo "bridge-ref-macros|$REF|runs||str|0" ;;
    runs-str-*) echo "bridge-ref-macros|$REF|runs||str|${1#runs-str-}" ;;
    *) echo "unknown variant $1" >&2; exit 1 ;;
  esac
}

run_variant() {
  local v=$1 dir=$OUT/$1
  IFS='|' read -r pkg path attr cxxflags mode len <<<"$(variant_fields "$v")"
  rm -rf "$dir/crate" "$dir/result"
  if [[ -z "$pkg" ]]; then
    python3 "$HERE/gen.py" "$dir/crate" --n "$N" --baseline
  else
    python3 "$HERE/gen.py" "$dir/crate" --n "$N" --macro-path "$path" --macro-package "$pkg" \
      --use "macro_under_test::$attr"
  fi
  (
    cd "$dir/crate"
    export CARGO_TARGET_DIR=$dir/target CARGO_INCREMENTAL=0 RUSTC_WRAPPER=$HERE/rustc-wrapper.sh
    export CXXFLAGS=$cxxflags QV_RUN_MODE=$mode QV_RUN_LEN=$len
    unset BRIDGE_BENCH_OUT
    # Builds the macro (and checks the crate once, which also shows it compiles cleanly).
    cargo check -q --offline 2>"$dir/check.log" || { cat "$dir/check.log" >&2; exit 1; }
    touch src/lib.rs
    BRIDGE_BENCH_OUT=$dir/callgrind.out cargo check -q --offline 2>>"$dir/check.log"
  ) || { echo "$v: failed, see $dir/check.log" >&2; return 1; }
  local total macro
  total=$(awk '/^summary:/ {print $2}' "$dir/callgrind.out")
  macro=$(callgrind_annotate --inclusive=yes --threshold=100 "$dir/callgrind.out" 2>/dev/null |
    awk '/AttrProcMacro as rustc_expand::base::AttrProcMacro>::expand / {gsub(",", "", $1); print $1; exit}')
  echo "$v ${total:-0} ${macro:-0}" >"$dir/result"
  echo "$v: $total instructions, $macro in the macro calls" >&2
}
export -f run_variant variant_fields
export HERE OUT N REF SNAP SNAP_ALL

start=$(date +%s)
printf '%s\n' $VARIANTS | xargs -P "$JOBS" -I{} bash -c 'run_variant {}'
echo "checked in $(( $(date +%s) - start )) s" >&2

# The table.
python3 - "$OUT" "$N" $VARIANTS <<'PY' | tee "$OUT/table.md"
import sys
out, n, names = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
rows = {}
for v in names:
    v_, total, macro = open(f"{out}/{v}/result").read().split()
    rows[v] = (int(total), int(macro))
base = rows.get("baseline", (0, 0))[0]
print(f"| variant | rustc total (M instr) | per function vs baseline | inside the macro calls, per function |")
print("| --- | ---: | ---: | ---: |")
for v in names:
    total, macro = rows[v]
    delta = "" if v == "baseline" else f"{(total - base) / n / 1000:,.0f} k"
    inside = "" if v == "baseline" else f"{macro / n / 1000:,.0f} k"
    print(f"| {v} | {total / 1e6:,.1f} | {delta} | {inside} |")
PY

if [[ "${BUILD_TIME:-1}" == 1 ]]; then
  # Clean release build of the macro crate, wall time.
  rm -rf "$OUT/release-target"
  s=$(date +%s.%N)
  (cd "$SNAP_ALL" && CARGO_TARGET_DIR=$OUT/release-target CXXFLAGS= cargo build --release -q --offline -p quorvel-macros)
  e=$(date +%s.%N)
  python3 -c "print(f'clean release build of quorvel-macros: {$e - $s:.1f} s wall')" | tee "$OUT/build-time.txt"
fi
