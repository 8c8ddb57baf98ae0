#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (ASan and UBSan on) and runs each for a while
# from its corpus. Any finding stops the run with a non-zero status; the input that broke a
# target is kept as $out/findings/TARGET-crash-... (replay: $out/TARGET FILE).
#   bash fuzz/run.sh [SECONDS [TARGET...]]     (default 120 s each; all targets)
# QUORVEL_FUZZ_DIR: where builds and corpora go (default build-fuzz/);
# QUORVEL_FUZZ_JOBS: processes per target and compile jobs (default 4).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${QUORVEL_FUZZ_DIR:-$root/build-fuzz}"
jobs="${QUORVEL_FUZZ_JOBS:-4}"
seconds="${1:-120}"
shift || true
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(entry_fuzz syntax_fuzz args_fuzz)
cxx="${QUORVEL_FUZZ_CXX:-$(command -v clang++-14 || command -v clang++)}"
flags=(-std=c++17 -g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined
       -fno-sanitize-recover=all -I"$root/src" -I"$root")

# The engine once, instrumented for coverage; each target links it.
mkdir -p "$out/obj" "$out/findings"
cd "$root"
sources=($(git ls-files -co --exclude-standard 'src/*.cpp' | grep -v '_test\.cpp$'))
rm -f "$out/obj/"*.failed
newest_header="$(find src -name '*.h' -printf '%T@ %p\n' | sort -n | tail -1 | cut -d' ' -f2)"
running=0
for src in "${sources[@]}"; do
  o="$out/obj/$(echo "$src" | tr / _).o"
  [ "$o" -nt "$src" ] && [ "$o" -nt "$newest_header" ] && continue
  ("$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link -c "$src" -o "$o" || touch "$o.failed") &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
done
wait
if ls "$out/obj/"*.failed >/dev/null 2>&1; then echo "the engine does not build" >&2; exit 1; fi
# Objects of sources that are gone would link stale code.
for o in "$out"/obj/*.o; do
  keep=0
  for src in "${sources[@]}"; do [ "$o" = "$out/obj/$(echo "$src" | tr / _).o" ] && keep=1; done
  [ "$keep" = 1 ] || rm -f "$o"
done
objects=("$out"/obj/*.o)

status=0
for t in "${targets[@]}"; do
  "$cxx" "${flags[@]}" -fsanitize=fuzzer "fuzz/$t.cpp" "${objects[@]}" -o "$out/$t"
  corpus="$out/corpus/$t"
  mkdir -p "$corpus"
  # Seeds: what the target reads, from fuzz/seeds and the syntax layer's test data.
  case "$t" in
    args_fuzz)
      # One seed per case of the argument grammar's test data: the text up to a blank line,
      # without its comments and expectations.
      mkdir -p "$out/seeds/args"
      for f in src/attr/testdata/*.test; do
        [ -e "$f" ] || continue
        awk -v dir="$out/seeds/args" -v base="$(basename "$f" .test)" '
          /^#/ || /^-> / { next }
          /^$/ { if (text != "") { n++; printf "%s", text > (dir "/" base "-" n); close(dir "/" base "-" n) } text = ""; next }
          { text = text ($0 == "<empty>" ? "" : $0) "\n" }
          END { if (text != "") { n++; printf "%s", text > (dir "/" base "-" n) } }' "$f"
      done
      seeds=(fuzz/seeds/args "$out/seeds/args") ;;
    syntax_fuzz) seeds=(fuzz/seeds/syntax $(find src -path '*/testdata/*' -type d)) ;;
    *) seeds=(fuzz/seeds/entry fuzz/seeds/syntax $(find src -path '*/testdata/*' -type d)) ;;
  esac
  echo "== $t: ${seconds}s on $jobs processes"
  # Hangs and runaway memory are findings too.
  "$out/$t" -max_total_time="$seconds" -dict=fuzz/rust.dict -max_len=8192 -timeout=10 \
    -rss_limit_mb=2048 -fork="$jobs" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0 \
    -artifact_prefix="$out/findings/$t-" "$corpus" "${seeds[@]}" >"$out/$t.log" 2>&1 &&
    rc=0 || rc=$?
  grep -E '^#[0-9]+: ' "$out/$t.log" | tail -1 || true
  if [ "$rc" != 0 ] || ls "$out/findings/$t-"* >/dev/null 2>&1; then
    grep -E 'finding:|ERROR|SUMMARY|error' "$out/$t.log" | head -5 || true
    echo "== $t: failed (status $rc); log in $out/$t.log, inputs in $out/findings" >&2
    status=1
  fi
done
exit "$status"
