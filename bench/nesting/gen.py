#!/usr/bin/env python3
"""Functions nested `n` levels deep in one construct each, for measuring nesting limits.

    gen.py CONSTRUCT N      prints a library crate whose function `f` nests CONSTRUCT N deep
    gen.py --list           lists the constructs

With RECURSION_LIMIT set, the crate raises `#![recursion_limit]` to it: the type checker's
own limit (128) then no longer stops nested types, tuples and arrays first.

The files feed rustc (measure_rustc.sh); bench/stack_bench.cpp builds the same shapes itself.
"""
import os
import sys


def body(kind, n):
    if kind == "blocks":
        return "pub fn f() -> i32 { " + "{ " * n + "0" + " }" * n + " }"
    if kind == "parens":
        return "pub fn f() -> i32 { " + "(" * n + "0" + ")" * n + " }"
    if kind == "closures":
        return "pub fn f() { let _c = " + "|| " * n + "0; }"
    if kind == "generic_types":
        return "pub fn f() { let _x: " + "Option<" * n + "u8" + ">" * n + " = None; }"
    if kind == "arrays":
        return "pub fn f() { let _x = " + "[" * n + "0" + "]" * n + "; }"
    if kind == "tuples":
        return "pub fn f() { let _x = " + "(" * n + "0" + ",)" * n + "; }"
    if kind == "unary":
        return "pub fn f() -> i32 { " + "- " * n + "1 }"
    if kind == "refs":
        return "pub fn f() { let _x = " + "& " * n + "0; }"
    if kind == "ref_types":
        return "pub fn f(_x: " + "& " * n + "u8) {}"
    if kind == "tuple_types":
        return "pub fn f(_x: " + "(" * n + "u8" + ",)" * n + ") {}"
    if kind == "calls":
        return "fn g(x: i32) -> i32 { x }\npub fn f() -> i32 { " + "g(" * n + "0" + ")" * n + " }"
    if kind == "nested_ifs":
        return "pub fn f(b: bool) -> i32 { " + "if b { " * n + "0" + " } else { 1 }" * n + " }"
    if kind == "else_ifs":
        arms = " else ".join("if x == %d { %d }" % (i, i) for i in range(n))
        return "pub fn f(x: i32) -> i32 { " + arms + " else { -1 } }"
    if kind == "matches":
        return "pub fn f(x: i32) -> i32 { " + "match x { _ => " * n + "0" + " }" * n + " }"
    if kind == "binary_chain":
        return "pub fn f(x: i32) -> i32 { x" + " + x" * n + " }"
    if kind == "method_chain":
        return "pub fn f(x: i32) -> i32 { x" + ".clone()" * n + " }"
    if kind == "assign_chain":
        return "pub fn f() { let mut _a = (); _a = " + "_a = " * n + "(); }"
    if kind == "cast_chain":
        return "pub fn f(x: i32) -> i32 { x" + " as i32" * n + " }"
    if kind == "patterns":
        return "pub fn f(x: i32) -> i32 { let " + "(" * n + "y" + ")" * n + " = x; y }"
    if kind == "tuple_patterns":
        return "pub fn f() { let " + "(" * n + "_y" + ",)" * n + " = " + "(" * n + "0" + ",)" * n + "; }"
    if kind == "fn_items":
        return "pub fn f() { " + "fn g() { " * n + "}" * n + " }"
    if kind == "fn_ptr_types":
        return "pub fn f(_x: " + "fn() -> " * n + "u8) {}"
    if kind == "path_generics":
        return "pub fn f() { let _x = " + "Option::<" * n + "u8" + ">" * n + "::None; }"
    raise SystemExit("unknown construct " + kind)


KINDS = [
    "blocks", "parens", "closures", "generic_types", "arrays", "tuples", "unary", "refs",
    "ref_types", "tuple_types", "calls", "nested_ifs", "else_ifs", "matches", "binary_chain",
    "method_chain", "assign_chain", "cast_chain", "patterns", "tuple_patterns", "fn_items",
    "fn_ptr_types", "path_generics",
]

if __name__ == "__main__":
    if sys.argv[1] == "--list":
        print("\n".join(KINDS))
    else:
        limit = os.environ.get("RECURSION_LIMIT")
        if limit:
            print('#![recursion_limit = "%s"]' % limit)
        print(body(sys.argv[1], int(sys.argv[2])))
