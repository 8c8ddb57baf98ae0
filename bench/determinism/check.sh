#!/usr/bin/env bash
# Builds a small generated crate twice with #[instrument] and once without it, and compares the
# debug line tables (line:column rows) of the user's functions.
#   1. two builds with the attribute must give identical rows (and identical binaries' line tables);
#   2. rows on the user's body lines must match the build without the attribute, except the rows
#      the expansion moves by design (drops at the body's closing brace go to the new braces).
# Usage: bench/determinism/check.sh [WORKDIR]   (offline; needs llvm-dwarfdump-14 and python3)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
work="${1:-$(mktemp -d /tmp/qv-determinism.XXXXXX)}"
mkdir -p "$work"

gen_crate() { # dir name with_attr
  local dir="$1" name="$2" attr="$3"
  mkdir -p "$dir/src"
  cat > "$dir/Cargo.toml" <<TOML
[package]
name = "$name"
version = "0.1.0"
edition = "2021"
[dependencies]
quorvel = { path = "$repo/quorvel" }
[workspace]
[profile.dev]
debug = 2
TOML
  local a="#[instrument]"
  [ "$attr" = 1 ] || a="// no attribute"
  {
    echo "#[allow(unused_imports)] use quorvel::instrument;"
    echo "macro_rules! m { (\$name:ident, \$body:block) => {"
    echo "        $a"
    echo "        fn \$name() -> u32 \$body"
    echo "} }"
    for i in $(seq 0 19); do
      echo ""
      echo "$a"
      echo "fn plain_$i(x: u32) -> u32 {"
      echo "    let s = String::from(\"$i\");"
      echo "    let n = s.len() as u32 + x;"
      echo "    n * $i"
      echo "}"
      echo "m!(frag_$i, {"
      echo "    let v = vec![${i}u32, 2];"
      echo "    v.iter().sum()"
      echo "});"
    done
    echo "fn main() {"
    echo "    let mut t = 0u32;"
    for i in $(seq 0 19); do echo "    t += plain_$i(1) + frag_$i();"; done
    echo "    println!(\"{t}\");"
    echo "}"
  } > "$dir/src/main.rs"
}

build() { # dir target -> binary path
  (cd "$1" && CARGO_TARGET_DIR="$2" cargo build --offline -q 2>&1 >/dev/null | grep -v '^$' || true) >&2
}

rows() { # binary crate
  python3 "$here/lines.py" "$1" main.rs "^${2}::(plain|frag)_[0-9]+(::h[0-9a-f]+)?$"
}

gen_crate "$work/with" qvdet 1
gen_crate "$work/without" qvdet 0
build "$work/with" "$work/t1"
build "$work/with" "$work/t2"
build "$work/without" "$work/t3"
rows "$work/t1/debug/qvdet" qvdet > "$work/rows1.txt"
rows "$work/t2/debug/qvdet" qvdet > "$work/rows2.txt"
rows "$work/t3/debug/qvdet" qvdet > "$work/rows_without.txt"

status=0
# The expansion itself: the same input twice gives the same text.
expand="$repo/build-release/quorvel-expand"
if [ -x "$expand" ]; then
  # The tool reads whole files and does not look into macro_rules: the plain functions alone.
  sed '/^macro_rules/,/^} }/d; /^m!(/,/^});/d' "$work/with/src/main.rs" > "$work/plain.rs"
  "$expand" "$work/plain.rs" > "$work/expanded1.rs"
  "$expand" "$work/plain.rs" > "$work/expanded2.rs"
  if cmp -s "$work/expanded1.rs" "$work/expanded2.rs"; then
    echo "two runs of quorvel-expand: identical output ($(wc -c < "$work/expanded1.rs") bytes)"
  else
    echo "two runs of quorvel-expand DIFFER"; status=1
  fi
fi
if cmp -s "$work/rows1.txt" "$work/rows2.txt"; then
  echo "two builds with the attribute: identical line rows ($(wc -l < "$work/rows1.txt") functions)"
else
  echo "two builds with the attribute DIFFER:"; diff "$work/rows1.txt" "$work/rows2.txt" || true; status=1
fi
# The whole line programs, addresses included (the target directories differ only in name).
llvm-dwarfdump-14 --debug-line "$work/t1/debug/qvdet" | grep '^0x' > "$work/table1.txt"
llvm-dwarfdump-14 --debug-line "$work/t2/debug/qvdet" | grep '^0x' > "$work/table2.txt"
if cmp -s "$work/table1.txt" "$work/table2.txt"; then
  echo "whole line tables of the two builds: identical ($(wc -l < "$work/table1.txt") rows)"
else
  echo "whole line tables of the two builds DIFFER"; status=1
fi

# With against without, on the user's body lines only (the attribute's line and the macro's
# definition lines carry generated code and are left out).
python3 - "$work/rows1.txt" "$work/rows_without.txt" "$work/with/src/main.rs" <<'PY'
import sys
src = open(sys.argv[3]).read().splitlines()
attr_lines = {i + 1 for i, l in enumerate(src) if l.strip() == "#[instrument]"}
def load(p):
    d = {}
    for l in open(p):
        name, *cols = l.split()
        d[name] = {tuple(map(int, c.split(":"))) for c in cols}
    return d
w, wo = load(sys.argv[1]), load(sys.argv[2])
user = lambda s: {r for r in s if r[0] > 5 and r[0] not in attr_lines}
for name in sorted(w):
    a, b = user(w[name]), user(wo.get(name, set()))
    if a != b:
        print(f"{name}: only with: {sorted(a - b)} only without: {sorted(b - a)}")
PY
exit $status
