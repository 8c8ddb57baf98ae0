#!/usr/bin/env bash
# The deepest nesting of each construct that rustc compiles: doubles the depth until rustc
# fails (or CAP is reached), then bisects to within 1%. Prints one line per construct:
#   construct  deepest-compiled  shallowest-failed  reason
#   bash bench/nesting/measure_rustc.sh [CONSTRUCT...]    (env: CAP, TIMEOUT, JOBS)
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cap="${CAP:-100000}"
timeout_s="${TIMEOUT:-300}"
jobs="${JOBS:-4}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Whether rustc compiles CONSTRUCT at depth N; the reason of a failure goes to $work/K.why.
compiles() {
  local k="$1" n="$2" d="$work/$1-$2"
  mkdir -p "$d"
  python3 "$here/gen.py" "$k" "$n" >"$d/f.rs"
  timeout "$timeout_s" rustc --edition 2021 --crate-type lib "$d/f.rs" -o "$d/f.rlib" \
    >"$d/out" 2>&1
  local rc=$?
  if [ $rc -ne 0 ]; then
    if [ $rc -eq 124 ]; then
      echo "timeout after ${timeout_s}s" >"$work/$k.why"
    else
      { grep -m1 -E '^error|overflowed|recursion' "$d/out" || echo "exit $rc"; } |
        cut -c1-100 >"$work/$k.why"
    fi
  fi
  rm -rf "$d"
  return $rc
}

measure() {
  local k="$1" lo=0 hi=0 n=64
  while [ "$n" -le "$cap" ]; do
    if compiles "$k" "$n"; then lo=$n; n=$((n * 2)); else hi=$n; break; fi
  done
  if [ "$hi" -eq 0 ]; then
    if [ "$lo" -lt "$cap" ] && compiles "$k" "$cap"; then lo=$cap; fi
    printf '%-16s %8s %8s  %s\n' "$k" "$lo" "-" "compiles at the cap"
    return
  fi
  while [ $((hi - lo)) -gt $((lo / 100 + 1)) ]; do
    local mid=$(((lo + hi) / 2))
    if compiles "$k" "$mid"; then lo=$mid; else hi=$mid; fi
  done
  printf '%-16s %8s %8s  %s\n' "$k" "$lo" "$hi" "$(cat "$work/$k.why")"
}

kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && mapfile -t kinds < <(python3 "$here/gen.py" --list)
export -f compiles measure
export here cap timeout_s work RECURSION_LIMIT
printf '%s\n' "${kinds[@]}" | xargs -P "$jobs" -I{} bash -c 'measure {}'
