#!/usr/bin/env python3
"""Where the instructions inside the macro calls go: a call tree from a callgrind profile.

    breakdown.py PROFILE N [ROOT] [--depth 4] [--min 2]

Prints the inclusive cost per function (total / N) of ROOT (default: the macro's Rust entry,
`quorvel_macros_bridge::expand`, or `quorvel_macros::bridge::expand` in the unoptimised bridge) and of its callees, DEPTH levels down, leaving out callees
below MIN percent of ROOT. Costs of a callee are those of its calls from that caller only; the tree stops at the
compiler's dispatcher of interface calls (the server side), whose callees callgrind does not
tell apart by caller.
"""
import argparse
import re
import subprocess

ENTRY = re.compile(r"^\s*([\d,]+) \([ \d.]+%\)\s+([*>])\s+(.*)$")


def name_of(text):
    # "???:f(args) (100x) [lib.so]" -> "f(args)"
    text = re.sub(r"\s*\[[^\]]*\]\s*$", "", text)
    text = re.sub(r"\s*\([\d,]+x\)\s*$", "", text)
    return re.sub(r"^[^:]*\?\?\?:|^\S+?\.rs:", "", text, count=1)


def parse(profile):
    out = subprocess.run(
        ["callgrind_annotate", "--inclusive=yes", "--tree=calling", "--threshold=100", profile],
        capture_output=True, text=True, check=True).stdout
    calls, current = {}, None
    for line in out.splitlines():
        m = ENTRY.match(line)
        if not m:
            continue
        cost, mark, fn = int(m.group(1).replace(",", "")), m.group(2), name_of(m.group(3))
        if mark == "*":
            current = fn
            calls.setdefault(fn, (cost, []))
        elif current is not None:
            calls[current][1].append((cost, fn))
    return calls


def short(fn, width=110):
    fn = re.sub(r"std::basic_string_view<char, std::char_traits<char> >", "string_view", fn)
    fn = re.sub(r"std::vector<([^<>]*), std::allocator<\1 > >", r"vector<\1>", fn)
    return fn if len(fn) <= width else fn[: width - 3] + "..."


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("profile")
    ap.add_argument("n", type=int)
    # The bridge's entry: in the library the build script compiles, or in the macro crate's
    # module when that library could not be built.
    ap.add_argument("root", nargs="?", default=None)
    ap.add_argument("--depth", type=int, default=4)
    ap.add_argument("--min", type=float, default=2.0, help="percent of the root")
    args = ap.parse_args()

    calls = parse(args.profile)
    if args.root is None:
        entries = ["quorvel_macros_bridge::expand", "quorvel_macros::bridge::expand"]
        args.root = next((e for e in entries if e in calls), entries[0])
    if args.root not in calls:
        raise SystemExit(f"{args.root} is not in the profile")
    root_cost = calls[args.root][0]

    def show(fn, cost, depth, seen):
        # Wrappers that hand nearly all their cost to one callee are skipped over.
        while fn in calls and fn not in seen:
            kids = sorted(calls[fn][1], reverse=True)
            if not kids or kids[0][0] < 0.97 * cost or kids[0][1] in seen:
                break
            seen = seen | {fn}
            fn = kids[0][1]
        print(f"{'  ' * depth}{cost / args.n / 1000:9,.0f} k  {short(fn)}")
        # Below the compiler's dispatcher, callgrind mixes the costs of all its callers.
        if depth >= args.depth or fn in seen or fn not in calls or "Dispatcher" in fn:
            return
        for c, callee in sorted(calls[fn][1], reverse=True):
            if c * 100 >= args.min * root_cost:
                show(callee, min(c, cost), depth + 1, seen | {fn})

    print(f"instructions per function (N = {args.n}), inclusive")
    show(args.root, root_cost, 0, frozenset())


if __name__ == "__main__":
    main()
