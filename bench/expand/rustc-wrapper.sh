#!/usr/bin/env bash
# RUSTC_WRAPPER for run.sh. For the generated crate only, and only when EXPAND_BENCH_OUT names
# the file to write, the compiler runs under the instruction counter EXPAND_BENCH_METER names
# (`perf` or `callgrind`), or under `/usr/bin/time -v` for its peak memory (`time`); every other
# compiler call runs as usual.
rustc=$1
shift
if [[ -n "${EXPAND_BENCH_OUT:-}" ]]; then
  for arg in "$@"; do
    if [[ "$arg" == expand_bench_fns ]]; then
      case ${EXPAND_BENCH_METER:-callgrind} in
        time) exec /usr/bin/time -v -o "$EXPAND_BENCH_OUT" -- "$rustc" "$@" ;;
        perf) exec perf stat -x, -e instructions:u -o "$EXPAND_BENCH_OUT" -- "$rustc" "$@" ;;
        *) exec valgrind --tool=callgrind --callgrind-out-file="$EXPAND_BENCH_OUT" \
          --log-file="$EXPAND_BENCH_OUT.log" "$rustc" "$@" ;;
      esac
    fi
  done
fi
exec "$rustc" "$@"
