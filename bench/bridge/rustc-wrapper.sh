#!/usr/bin/env bash
# RUSTC_WRAPPER for measure.sh: runs the compiler under callgrind for the generated crate only,
# and only when BRIDGE_BENCH_OUT names the profile to write; everything else runs as usual.
rustc=$1
shift
if [[ -n "${BRIDGE_BENCH_OUT:-}" ]]; then
  for arg in "$@"; do
    if [[ "$arg" == bridge_bench_fns ]]; then
      exec valgrind --tool=callgrind --callgrind-out-file="$BRIDGE_BENCH_OUT" \
        --log-file="$BRIDGE_BENCH_OUT.log" "$rustc" "$@"
    fi
  done
fi
exec "$rustc" "$@"
