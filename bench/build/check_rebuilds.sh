#!/usr/bin/env bash
# Checks that the macro crate's build script rebuilds exactly what it must, on the packaged
# crate unpacked under a path with a space:
#   - nothing is recompiled when nothing changed, nor when a file the engine is not built from
#     changes; touching a header the engine includes recompiles it (every build of the engine
#     is a whole one: objects are not reused);
#   - new CXXFLAGS or another compiler (also behind a wrapper) recompile everything;
#   - the engine compiles as one unity unit (one job), so that no grouping meets a clash of
#     file-local names;
#   - the variables are looked up as CXX_<target>, CXX_<target_with_underscores>, HOST_CXX, CXX;
#   - a bad flag, or an error in a header every file includes, is reported once.
#   bash bench/build/check_rebuilds.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
dir="$work/a checkout"
mkdir -p "$dir"
unset CXX CXXFLAGS AR HOST_CXX HOST_CXXFLAGS HOST_AR
host="$(rustc -vV | sed -n 's/^host: //p')"
host_u="${host//-/_}"
unset "CXX_$host_u" "CXXFLAGS_$host_u"
export CARGO_TARGET_DIR="$dir/target" CARGO_TERM_COLOR=never

(cd "$root" && cargo package -p quorvel-macros --offline --allow-dirty --no-verify -q)
tar -xzf "$CARGO_TARGET_DIR"/package/quorvel-macros-*.crate -C "$dir"
pkg="$(echo "$dir"/quorvel-macros-*)"

fails=0
fail() {
  echo "FAIL: $*"
  fails=$((fails + 1))
}
build() { (cd "$pkg" && cargo build --offline -q "$@" 2>&1); }
objdir() { echo "$CARGO_TARGET_DIR"/debug/build/quorvel-macros-*/out/quorvel_engine-obj; }
# name and modification time of every object
snapshot() { (cd "$(objdir)" && find . -name '*.o' -printf '%f %T@\n' | sort); }
changed() { comm -13 <(echo "$1") <(echo "$2") | cut -d' ' -f1; }

build >/dev/null || { echo "the first build failed"; build; exit 1; }
base="$(snapshot)"
[ "$(echo "$base" | wc -l)" -ge 2 ] || fail "expected several objects, got: $base"

build >/dev/null
[ "$(snapshot)" = "$base" ] || fail "a build without changes recompiled: $(changed "$base" "$(snapshot)")"

# The crate's own Rust is not an input of the engine: only the crate recompiles.
sleep 1
touch "$pkg/src/lib.rs"
build >/dev/null
[ "$(snapshot)" = "$base" ] || fail "touching src/lib.rs recompiled the engine"

# A header the engine includes: the engine is built again.
sleep 1
touch "$pkg/src/host/tokens.h"
build >/dev/null
[ -z "$(comm -12 <(echo "$base") <(snapshot))" ] || fail "touching src/host/tokens.h left objects as they were"
base="$(snapshot)"

all="$(echo "$base" | wc -l)"
rebuilt_all() {
  local now
  now="$(snapshot)"
  [ "$(changed "$base" "$now" | wc -l)" -eq "$all" ] || fail "$1 rebuilt $(changed "$base" "$now" | wc -l) of $all objects"
  base="$now"
}
sleep 1
CXXFLAGS="-DQUORVEL_CHECK=1" build >/dev/null || fail "CXXFLAGS=-DQUORVEL_CHECK=1 did not build"
rebuilt_all "new CXXFLAGS"
sleep 1
CXX="env c++" build >/dev/null || fail "CXX='env c++' did not build"
rebuilt_all "CXX='env c++'"
if command -v clang++ >/dev/null && command -v g++ >/dev/null; then
  sleep 1
  CXX=clang++ build >/dev/null || fail "CXX=clang++ did not build"
  rebuilt_all "CXX=clang++"
  grep -a -q 'clang version' "$(objdir)"/unit0.o || fail "the objects were not built by clang"
fi

# One job: a single unity unit of every source (cargo reruns the build script for the header,
# not for the number of jobs).
sleep 1
touch "$pkg/src/host/tokens.h"
build -j1 >/dev/null || fail "the engine does not compile as one unit (cargo build -j1)"
[ "$(snapshot | wc -l)" -eq 1 ] || fail "one job built $(snapshot | wc -l) objects"

# Precedence: the target's variable beats HOST_, HOST_ beats the plain one.
out="$(HOST_CXX=/nonexistent/c++ CXX=c++ build || true)"
grep -q 'HOST_CXX' <<<"$out" || fail "HOST_CXX was not preferred to CXX: $out"
CXX=/nonexistent/c++ HOST_CXX=/nonexistent/c++ env "CXX_$host_u=c++" "$BASH" -c \
  "cd '$pkg' && cargo build --offline -q" >/dev/null 2>&1 || fail "CXX_$host_u was not preferred"

out="$(CXXFLAGS=-fno-such-flag build || true)"
n="$(grep -c 'fno-such-flag' <<<"$out" | tr -d ' ')"
# one line from the compiler, one from the build script's summary
[ "$n" -le 2 ] && [ "$n" -ge 1 ] || fail "a bad flag was reported $n times: $out"

cp "$pkg/src/host/tokens.h" "$work/tokens.h"
echo '#error quorvel check' >>"$pkg/src/host/tokens.h"
out="$(build || true)"
n="$(grep -c 'error: #error quorvel check' <<<"$out" | tr -d ' ')"
[ "$n" -eq 1 ] || fail "an error in a shared header was reported $n times: $out"
cp "$work/tokens.h" "$pkg/src/host/tokens.h"
build >/dev/null || fail "the build after mending the header failed"

if [ $fails -ne 0 ]; then
  echo "$fails checks failed"
  exit 1
fi
echo "rebuild checks passed"
