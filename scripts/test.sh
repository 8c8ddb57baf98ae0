#!/usr/bin/env bash
# Runs every check, one line per stage; the full output of each stage is kept in
# build/logs/<stage>.log (QUORVEL_BUILD_DIR moves build/).
#
#   format   cargo fmt --check on every workspace; clang-format --dry-run -Werror on the C++
#   cmake    configure build/ (Debug, AddressSanitizer and UBSan) and build the engine, its
#            unit tests and the tools
#   unit     the C++ unit tests, through ctest (arguments of this script go to ctest)
#   cargo    cargo test: the macro and the runtime, then test_suite/ (end-to-end, compile-fail)
#   clippy   cargo clippy --all-targets -D warnings on every crate
#   doc      cargo doc of the workspace and of a crate that depends on the runtime; its doctests
#   package  the packaged macro crate builds, without a warning
#   rebuild  changed compiler settings and touched files rebuild what they must
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORVEL_BUILD_DIR:-$root/build}"
jobs="${QUORVEL_JOBS:-$(nproc 2>/dev/null || echo 2)}"
logs="$build/logs"
mkdir -p "$logs"
rm -f "$logs"/*.log
cd "$root"

failed=()
# stage NAME SUMMARY-FUNCTION COMMAND...: runs COMMAND with its output in the stage's log and
# prints one line; on failure also the end of the log.
stage() {
  local name="$1" summary="$2"
  shift 2
  local log="$logs/$name.log" start=$SECONDS status
  printf '%-8s ' "$name"
  "$@" >"$log" 2>&1 </dev/null
  status=$?
  local took=$((SECONDS - start))
  if [ $status -eq 0 ]; then
    printf 'ok      %4ds  %s\n' "$took" "$($summary "$log")"
  else
    printf 'FAILED  %4ds  %s (log: %s)\n' "$took" "$($summary "$log")" "${log#"$root"/}"
    if [ "$name" = format ]; then
      grep '^not formatted:' "$log" | sed 's/^/  /'
    else
      echo "---- the last 40 lines of ${log#"$root"/} ----"
      tail -n 40 "$log"
      echo "----"
    fi
    failed+=("$name")
  fi
  return $status
}

none() { :; }
ctest_summary() { grep -E 'tests passed|tests failed out of' "$1" | tail -n 1; }
cargo_summary() {
  awk '/^test result:/ { p += $4; f += $6; i += $8 } END { printf "%d passed, %d failed, %d ignored", p, f, i }' "$1"
}
format_summary() { grep -c '^not formatted:' "$1" | sed 's/$/ files not formatted/'; }

format_check() {
  local status=0 manifest f
  if ! command -v clang-format >/dev/null || ! cargo fmt --version >/dev/null 2>&1; then
    echo "not formatted: (cannot check) clang-format (Debian: clang-format) and rustfmt" \
      "(rustup component add rustfmt) are needed"
    return 1
  fi
  # Every workspace of the repository (a crate outside the root workspace has its own), known
  # to git or new, not ignored: the crates a benchmark generates under target-*/ are not ours.
  for manifest in $(git ls-files --cached --others --exclude-standard -- 'Cargo.toml' '*/Cargo.toml' |
    xargs grep -l '^\[workspace\]' | sort); do
    if ! cargo fmt --all --check --manifest-path "$manifest" >/tmp/fmt.$$ 2>&1; then
      status=1
      cat /tmp/fmt.$$
      grep -E '^Diff in ' /tmp/fmt.$$ | sed -E "s|^Diff in (.*):[0-9]+:\$|\\1|; s|^$root/||" |
        sort -u | sed 's/^/not formatted: /'
    fi
  done
  rm -f /tmp/fmt.$$
  # Every C++ file of the repository, whether or not git knows it yet.
  while IFS= read -r f; do
    if ! clang-format --dry-run -Werror "$f" 2>/dev/null; then
      status=1
      echo "not formatted: $f"
      clang-format --dry-run "$f" 2>&1 | head -n 20
    fi
  done < <(find src tools bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
  return $status
}

cmake_build() {
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON \
    -DQUORVEL_CARGO_TESTS=OFF && cmake --build "$build" -j"$jobs"
}

stage format format_summary format_check
if stage cmake none cmake_build; then
  stage unit ctest_summary ctest --test-dir "$build" --output-on-failure -j"$jobs" "$@"
else
  failed+=(unit)
fi
stage cargo cargo_summary bash scripts/cargo_test.sh test
stage clippy none bash scripts/cargo_test.sh clippy
stage doc none bash scripts/cargo_test.sh doc
stage package none bash scripts/cargo_test.sh package
stage rebuild none bash bench/build/check_rebuilds.sh

# One closing line over the unit and cargo tests: "tests: N passed, N failed".
totals() {
  local unit_pass=0 unit_fail=0 cargo_pass=0 cargo_fail=0
  read -r unit_pass unit_fail < <(awk '/tests passed, [0-9]+ tests failed out of/ {
      sub("%", "", $1); f = $4; n = $NF; print n - f, f }' "$logs/unit.log" 2>/dev/null) || true
  read -r cargo_pass cargo_fail < <(awk '/^test result:/ { p += $4; f += $6 } END { print p + 0, f + 0 }' \
    "$logs/cargo.log" 2>/dev/null) || true
  echo "tests: $((${unit_pass:-0} + ${cargo_pass:-0})) passed, $((${unit_fail:-0} + ${cargo_fail:-0})) failed"
}

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]} (full logs in ${logs#"$root"/}/)"
  totals
  exit 1
fi
echo "all passed (full logs in ${logs#"$root"/}/)"
totals
