#!/usr/bin/env bash
# Copies what the benchmark builds (the macro crate, the runtime, the C++ tools) out of the
# working tree into DEST, so that edits made while a measurement runs cannot reach it.
# Writes DEST/REVISION: the commit, and "+ uncommitted changes" when the tree differs from it.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
DEST=$1
rm -rf "$DEST"
mkdir -p "$DEST"
cp -r "$ROOT/Cargo.toml" "$ROOT/build.rs" "$ROOT/build_script" "$ROOT/README.md" "$ROOT/src" "$ROOT/quorvel" \
  "$ROOT/CMakeLists.txt" "$ROOT/cmake" "$ROOT/tools" "$DEST/"
rm -rf "$DEST/quorvel/target"
{
  git -C "$ROOT" rev-parse --short HEAD
  if [[ -n "$(git -C "$ROOT" status --porcelain -- src build.rs build_script quorvel tools Cargo.toml CMakeLists.txt)" ]]; then
    echo "+ uncommitted changes"
  fi
} >"$DEST/REVISION"
