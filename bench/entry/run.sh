#!/usr/bin/env bash
# Instructions per function inside `quorvel_expand`, engine built as users get it (GCC -Og).
#   bash bench/entry/run.sh [CRATE/src/lib.rs]
# Without a crate, bench/expand/gen.py's default crate is generated into the build folder.
# OUT (default build-entry) is the build folder; JOBS (default 6) the compile jobs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${OUT:-$root/build-entry}
crate=${1:-}
if [ -z "$crate" ]; then
  crate=$out/crate/src/lib.rs
  [ -f "$crate" ] || python3 "$root/bench/expand/gen.py" "$out/crate" --attr instrument \
    --runtime-path . --identity-path . --refs-path . >/dev/null
fi
make -s -C "$here" OUT="$out" -j"${JOBS:-6}" >&2
cg=$out/callgrind.out
valgrind --tool=callgrind --toggle-collect=quorvel_expand --callgrind-out-file="$cg" \
  "$out/entry_cost" "$crate" 2>"$out/valgrind.log" | tee "$out/answers.txt"
n=$(awk '/^functions/ {print $2}' "$out/answers.txt")
callgrind_annotate --inclusive=yes --threshold=100 "$cg" >"$out/annotate.txt"
# Inclusive instructions of one part per function, in thousands.
part() {
  awk -v name="$1" -v n="$n" -v label="$2" '
    index($0, name) && !done { gsub(",", "", $1); printf "%-40s %8.1f k\n", label, $1 / n / 1000; done = 1 }
  ' "$out/annotate.txt"
}
echo "per function (inclusive, callgrind):"
part ':quorvel_expand [' 'quorvel_expand (whole)'
part 'qv::wire::decode_input(' 'decode_input'
part 'qv::expand_text_body(' 'expand_text_body'
part 'instrument_from_text(' '  instrument_from_text'
part 'qv::attr::parse_args(' '    parse_args'
part 'qv::expand::MaybeItemFn::parse(' '    MaybeItemFn::parse'
part 'qv::expand::gen_function(' '    gen_function'
part 'qv::expand::span_parts' '      span_parts'
part 'return_type_hint' '      return_type_hint'
part 'qv::tmpl(qv::Template const&' '    all templates (tmpl)'
part 'qv::wire::encode_output(' 'encode_output (every call)'
part 'RunFacts::plan(' '  RunFacts::plan'
part 'OutputEncoder::source_text(' '  OutputEncoder::source_text'
echo "(inclusive listing: $out/annotate.txt)"
callgrind_annotate --threshold=100 "$cg" >"$out/self.txt"
echo "(self cost per function: $out/self.txt)"
# Wall time, natively (a loaded machine spreads it; the instruction counts above repeat).
"$out/entry_cost" "$crate" --time "${PASSES:-20}" | tail -1
