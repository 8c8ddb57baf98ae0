#!/usr/bin/env bash
# What each optimisation level costs to build and gives at run time, per compiler:
#   - CPU seconds (user) to compile the engine, grouped as the build script groups it for one
#     job (one unity unit), and the same file by file;
#   - the engine's parse throughput (bench/parse_bench, BM_ParseGenerated/128), built at that
#     level with CMake (needs Google Benchmark).
#   bash bench/build/levels.sh            (prints a markdown table)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
levels=(-O0 -Og -O1 -O2)
compilers=(g++)
command -v clang++ >/dev/null && compilers+=(clang++)

mapfile -t files < <(find "$root/src" -name '*.cpp' ! -name '*_test.cpp' | sort)
# The build script's grouping for one job: one unity unit of every file.
printf '#include "%s"\n' "${files[@]}" >"$work/unit.cpp"
units=("$work/unit.cpp")

# user CPU seconds of compiling the given sources one after the other
cpu() {
  local cxx="$1" level="$2"
  shift 2
  local TIMEFORMAT=%U
  { time (for f in "$@"; do
    "$cxx" -std=c++17 -fPIC -Wall -Wextra "$level" -I"$root/src" -c "$f" -o "$work/x.o" 2>/dev/null
  done) ; } 2>&1
}

throughput() {
  local cxx="$1" level="$2" dir="$work/cmake-$1$2"
  command -v "$cxx" >/dev/null || return 0
  cmake -S "$root" -B "$dir" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="$level" -DQUORVEL_TESTS=OFF -DQUORVEL_BENCHMARKS=ON >/dev/null &&
    cmake --build "$dir" -j"${QUORVEL_JOBS:-8}" --target parse_bench >/dev/null 2>&1 &&
    "$dir/parse_bench" --benchmark_filter='ParseGenerated/128' 2>/dev/null |
    grep -o 'bytes_per_second=[0-9.]*[kMG]*' | cut -d= -f2 || echo "n/a"
}

echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "units for one job: ${#units[@]} (of ${#files[@]} files)"
echo
echo "| compiler | level | CPU s, as grouped | CPU s, file by file | parse throughput (bytes/s) |"
echo "| --- | --- | ---: | ---: | ---: |"
for cxx in "${compilers[@]}"; do
  for level in "${levels[@]}"; do
    echo "| $cxx | $level | $(cpu "$cxx" "$level" "${units[@]}") | $(cpu "$cxx" "$level" "${files[@]}") |" \
      "$(throughput "$cxx" "$level") |"
  done
done
