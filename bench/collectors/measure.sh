#!/usr/bin/env bash
# Counts the instructions one span, one event and one async call cost under each collector:
#
#   bash bench/collectors/measure.sh                 # all collectors and kinds of work
#   COLLECTORS="console trace" WORK=span bash bench/collectors/measure.sh
#
# Each case runs twice under callgrind, with N1 and N2 repetitions; the difference divided by
# N2 - N1 is the cost of one, with start-up and the end of the run left out. Instructions, not
# time: the figures do not move with the load of a shared machine. Writes a Markdown table.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
N1=${N1:-1000}
N2=${N2:-11000}
COLLECTORS=${COLLECTORS:-none null console trace both}
WORK=${WORK:-span async event}

command -v valgrind >/dev/null || { echo "valgrind is needed (Debian: valgrind)" >&2; exit 1; }
cargo build --quiet --release --manifest-path "$HERE/Cargo.toml"
bin="${CARGO_TARGET_DIR:-$HERE/target}/release/collector-cost"

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bin" "$@" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

printf '| collector |'
for work in $WORK; do printf ' %s |' "$work"; done
printf '\n|---|'
for _ in $WORK; do printf -- '---:|'; done
printf '\n'
for collector in $COLLECTORS; do
  printf '| %s |' "$collector"
  for work in $WORK; do
    small=$(instructions "$collector" "$work" "$N1")
    large=$(instructions "$collector" "$work" "$N2")
    printf ' %d |' $(( (large - small) / (N2 - N1) ))
  done
  printf '\n'
done
