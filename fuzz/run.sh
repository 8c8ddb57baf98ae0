#!/usr/bin/env bash
# Builds the fuzz target with clang's libFuzzer (ASan and UBSan on) and runs it for a while.
#   bash fuzz/run.sh [SECONDS]      (default 120)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${QUORVEL_FUZZ_DIR:-$root/build-fuzz}"
mkdir -p "$out/corpus"
cp -n "$root"/fuzz/seeds/*.rs "$root"/src/syntax/testdata/conformance/*.rs "$out/corpus/" 2>/dev/null || true
sources=$(cd "$root" && git ls-files 'src/*.cpp' | grep -v '_test\.cpp$')
(cd "$root" && clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=all -Isrc fuzz/parse_fuzz.cpp $sources -o "$out/parse_fuzz")
"$out/parse_fuzz" -max_total_time="${1:-120}" -max_len=4096 -timeout=10 -rss_limit_mb=4096 \
  -print_final_stats=1 "$out/corpus"
