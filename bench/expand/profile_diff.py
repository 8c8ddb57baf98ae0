#!/usr/bin/env python3
"""Where two callgrind profiles of rustc differ, per function of the crate, by exclusive cost.

    python3 bench/expand/profile_diff.py OUT/c/counted OUT/d/counted N [CATEGORY ...]

Sums each function's own instructions (not inclusive: callgrind's inclusive figures for
recursive functions, the parser's and the sort's among them, count the same instructions
more than once) into coarse groups, and prints each group's difference per function; for each
CATEGORY named, the functions that differ most.
"""
import collections
import re
import subprocess
import sys

GROUPS = [
    ("macro-side", r"qv::|quorvel_macros|rustc_proc_macro|proc_macro::|proc_macro_server|ast_pretty"),
    ("lexer", r"rustc_lexer|rustc_parse::lexer|unicode|nfc"),
    ("parser", r"rustc_parse::parser"),
    ("tokenstream", r"tokenstream|AttrTokenStream|LazyAttr"),
    ("expand", r"rustc_expand|mbe::"),
    ("hygiene/span", r"hygiene|SyntaxContext|span_encoding|ExpnId|ExpnData|SpanData|source_map|SourceMap"),
    ("lint", r"rustc_lint"),
    ("resolve", r"rustc_resolve"),
    ("alloc", r"^\?\?\?:(malloc|free|realloc|calloc|tcache|pa_|malloc_default)|memmove|memcpy|memset"),
    ("hash", r"Hasher|sip|md5|hashbrown|FxHash"),
]


def exclusive(profile):
    text = subprocess.run(["callgrind_annotate", "--inclusive=no", "--threshold=100", profile],
                          capture_output=True, text=True, check=True).stdout
    costs = collections.Counter()
    for line in text.splitlines():
        m = re.match(r"\s*([\d,]+) \([^)]*\)\s+(.*?)(?: \[.*)?$", line)
        if m and m.group(2) != "PROGRAM TOTALS":
            costs[m.group(2)] += int(m.group(1).replace(",", ""))
    return costs


def main():
    first, second, n = exclusive(sys.argv[1]), exclusive(sys.argv[2]), int(sys.argv[3])
    totals, members = collections.Counter(), collections.defaultdict(list)
    for name in set(first) | set(second):
        d = first[name] - second[name]
        group = next((g for g, rx in GROUPS if re.search(rx, name)), "other")
        totals[group] += d
        members[group].append((d, name))
    for group, d in totals.most_common():
        print(f"{group:14s} {d / n / 1000:8.1f} k")
    print(f"{'total':14s} {sum(totals.values()) / n / 1000:8.1f} k")
    for group in sys.argv[4:]:
        print(f"== {group}")
        ranked = sorted(members[group])
        for d, name in ranked[::-1][:10] + ranked[:5]:
            print(f"  {d / n / 1000:7.1f} k  {name[:150]}")


if __name__ == "__main__":
    main()
