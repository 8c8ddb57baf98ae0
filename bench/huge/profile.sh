#!/usr/bin/env bash
# Per-line costs of `qv::instrument` over one function of 1k, 10k and 100k lines (the input of
# huge_bench), counted rather than timed, so that a loaded machine does not blur them:
# instructions, L1 and last-level cache misses (callgrind's cache model, 32 KiB L1, 32 MiB LL,
# counted inside `qv::instrument` only), page faults, and the peak heap (heaptrack, whole run).
# Instructions flat and misses growing per line means the time grows with the working set.
# Usage: bench/huge/profile.sh [WORKDIR]   after cmake --preset release && cmake --build --preset release
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
work="${1:-$(mktemp -d /tmp/qv-huge-profile.XXXXXX)}"
mkdir -p "$work"
cat > "$work/once.cpp" <<'CPP'
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/driver.h"
#include "syntax/lexer.h"

// The function of huge_bench; argv: lines, calls.
int main(int argc, char** argv) {
  const int lines = std::atoi(argv[1]);
  const int calls = argc > 2 ? std::atoi(argv[2]) : 1;
  std::string text = "fn huge(x: u64) -> u64 {\n    let v0 = x;\n";
  for (int i = 1; i < lines; ++i)
    text += "    let v" + std::to_string(i) + " = v" + std::to_string(i - 1) + " + " +
            std::to_string(i) + " * 3;\n";
  text += "    v" + std::to_string(lines - 1) + "\n}\n";
  auto item = qv::lex(text);
  if (!item) return 1;
  size_t trees = 0;
  for (int c = 0; c < calls; ++c) trees += qv::instrument(qv::TokenStream(), *item).size();
  std::printf("%zu\n", trees);
  return 0;
}
CPP
g++ -std=c++17 -O2 -I"$repo/src" "$work/once.cpp" "$repo/build-release/libquorvel_engine.a" \
  -o "$work/once"
for n in 1000 10000 100000; do
  valgrind --tool=callgrind --cache-sim=yes --D1=32768,8,64 --I1=32768,8,64 \
    --LL=33554432,16,64 --callgrind-out-file="$work/cg.$n" '--toggle-collect=qv::instrument(*' \
    "$work/once" "$n" > /dev/null 2> "$work/cg.$n.log"
  read -r ir d1r d1w llr llw < <(callgrind_annotate --show=Ir,D1mr,D1mw,DLmr,DLmw "$work/cg.$n" |
    grep 'PROGRAM TOTALS' | tr -d ',' | awk '{print $1, $3, $5, $7, $9}')
  calls=$((1000000 / n))
  faults=$(perf stat -x, -e page-faults "$work/once" "$n" "$calls" 2>&1 > /dev/null |
    cut -d, -f1)
  peak=$(heaptrack -o "$work/ht.$n" "$work/once" "$n" > /dev/null 2>&1 &&
    heaptrack_print "$work/ht.$n.zst" | grep 'peak heap' | awk '{print $NF}')
  awk -v n="$n" -v ir="$ir" -v d1="$((d1r + d1w))" -v llr="$llr" -v llw="$llw" \
    -v pf="$faults" -v peak="$peak" 'BEGIN {
      printf "%7d lines  %6.0f instr/line  %5.0f L1 misses/line  %6.1f LL read + %5.1f LL write" \
        " misses/line  %.4f page faults/line  peak heap %s\n",
        n, ir / n, d1 / n, llr / n, llw / n, pf / 1000000, peak }'
done
