#!/usr/bin/env bash
# Parses every function of a tree of Rust sources with the engine's parser, prints each back
# and compares the tokens. Default tree: the Rust standard library of Debian's `rust-src`.
#   bash scripts/conformance.sh [DIR...] [--verbose]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORVEL_RELEASE_DIR:-$root/build-release}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_CARGO_TESTS=OFF >/dev/null
cmake --build "$build" -j8 --target conformance >/dev/null

dirs=()
flags=()
for a in "$@"; do
  case "$a" in
    -*) flags+=("$a") ;;
    *) dirs+=("$a") ;;
  esac
done
if [ "${#dirs[@]}" -eq 0 ]; then
  for d in /usr/src/rustc-*/library; do [ -d "$d" ] && dirs+=("$d"); done
  if [ "${#dirs[@]}" -eq 0 ]; then
    echo "no Rust sources found: install Debian's rust-src, or name a directory" >&2
    exit 2
  fi
fi
for d in "${dirs[@]}"; do
  echo "== $d"
  "$build/conformance" "${flags[@]}" "$d"
done
