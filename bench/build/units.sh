#!/usr/bin/env bash
# CPU seconds of each C++ unit the macro's build script compiles, as a dependency's build makes
# them (the packaged crate, cargo's level 0, no debug information), for one or more trees and
# sets of extra flags, interleaved, medians:
#   bash bench/build/units.sh [ROUNDS] [TREE[::CXXFLAGS]]...
# Without trees, the repository itself. JOBS (default 2) is cargo's job count (the number of
# units); CORES (default 13,14) the cores the compiles are pinned to. The bridge's rlib is left
# out (QUORVEL_BRIDGE_IN_CRATE), so only the C++ is timed. Needs GNU time (/usr/bin/time).
# Compare on one core set, alternating, as here: two cores of this machine ran the same
# compile up to 8 % apart.
set -euo pipefail
[ -x /usr/bin/time ] || { echo "units.sh: needs GNU time (Debian: time)" >&2; exit 1; }
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
rounds="${1:-3}"
shift || true
variants=("$@")
[ ${#variants[@]} -gt 0 ] || variants=("$root")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
host="$(rustc -vV | sed -n 's/^host: //p')"

# The compiler behind a wrapper that logs user+system seconds and the unit it compiled.
cat >"$work/cxx.sh" <<'SH'
#!/usr/bin/env bash
unit=""
for ((i = 1; i <= $#; i++)); do
  [ "${!i}" = -c ] && { j=$((i + 1)); unit="$(basename "${!j}" .cpp)"; }
done
[ -n "$unit" ] || exec c++ "$@"
exec /usr/bin/time -a -o "$UNITS_LOG" -f "%U %S $unit" c++ "$@"
SH
chmod +x "$work/cxx.sh"

# prepare N TREE: the packaged crate of TREE and its build script, compiled.
prepare() {
  local dir="$work/v$1"
  mkdir -p "$dir"
  (cd "$2" && CARGO_TARGET_DIR="$dir/package" cargo package -p quorvel-macros --offline \
    --allow-dirty --no-verify -q)
  tar -xzf "$dir"/package/package/quorvel-macros-*.crate -C "$dir"
  mv "$dir"/quorvel-macros-* "$dir/crate"
  rustc --edition 2021 -O --crate-name build_script_build "$dir/crate/build.rs" -o "$dir/build-script" \
    --cap-lints allow
}
for i in "${!variants[@]}"; do prepare "$i" "${variants[$i]%%::*}"; done

# run N ROUND: one run of variant N's build script; its log gets the units' seconds.
run() {
  local dir="$work/v$1" flags=""
  [[ "${variants[$1]}" == *::* ]] && flags="${variants[$1]#*::}"
  local out="$dir/out"
  rm -rf "$out" && mkdir -p "$out"
  (cd "$dir/crate" && env CARGO_MANIFEST_DIR="$dir/crate" OUT_DIR="$out" TARGET="$host" HOST="$host" \
    OPT_LEVEL=0 DEBUG=false PROFILE=debug NUM_JOBS="${JOBS:-2}" QUORVEL_BRIDGE_IN_CRATE=1 \
    CXX="$work/cxx.sh" CXXFLAGS="$flags" UNITS_LOG="$dir/log-$2" \
    taskset -c "${CORES:-13,14}" "$dir/build-script" >"$out/stdout" 2>&1) ||
    { cat "$out/stdout" >&2; exit 1; }
}
for r in $(seq "$rounds"); do
  for i in "${!variants[@]}"; do run "$i" "$r"; done
done

median() { sort -n | awk '{ a[NR] = $1 } END { printf "%.2f", a[int((NR + 1) / 2)] }'; }
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); load $(cut -d' ' -f1-3 /proc/loadavg); jobs ${JOBS:-2}"
for i in "${!variants[@]}"; do
  dir="$work/v$i"
  echo "${variants[$i]}:"
  units=$(cat "$dir"/log-* | awk 'NF == 3 { print $3 }' | sort -u)
  for u in $units; do
    runs=$(cat "$dir"/log-* | awk -v u="$u" '$3 == u { printf "%.2f\n", $1 + $2 }')
    echo "  $u: $(echo "$runs" | median) s  ($(echo $runs))"
  done
  totals=$(for f in "$dir"/log-*; do awk 'NF == 3 { s += $1 + $2 } END { printf "%.2f\n", s }' "$f"; done)
  echo "  total: $(echo "$totals" | median) s  ($(echo $totals))"
done
