#!/usr/bin/env bash
# Copies the macro crate (manifest, build script, sources) out of the working tree into DEST,
# as a workspace of its own, so that edits made while a measurement runs cannot reach it.
# With MIN_RUN set, the copy's default for the shortest source run is changed to that value.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
DEST=$1
rm -rf "$DEST"
mkdir -p "$DEST"
cp -r "$ROOT/src" "$ROOT/build.rs" "$ROOT/build_script" "$ROOT/README.md" "$DEST/"
# The root manifest is also the workspace root; keep only the package.
python3 - "$ROOT/Cargo.toml" "$DEST/Cargo.toml" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
text = re.sub(r'(?ms)^\[workspace\].*?(?=^\[)', '', text)
open(sys.argv[2], 'w').write(text + '\n[workspace]\n')
PY
if [[ -n "${MIN_RUN:-}" ]]; then
  sed -i -E "s/(size_t min_source_run = )[0-9]+;/\1${MIN_RUN};/" "$DEST/src/host/wire.h"
  grep -q "min_source_run = ${MIN_RUN};" "$DEST/src/host/wire.h" || { echo "cannot set min_source_run" >&2; exit 1; }
fi
