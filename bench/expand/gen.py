#!/usr/bin/env python3
"""Writes a crate of N functions of assorted shapes, for measuring what `#[instrument]` costs.

    gen.py OUT --attr none        # the functions bare
    gen.py OUT --attr identity    # each under `#[instrument(...)]`, an attribute that does nothing
    gen.py OUT --attr instrument  # each under the real `#[instrument(...)]`
    gen.py OUT --attr item_text   # ... bound to a reference attribute of refs/ (also body_text)

Every variant holds exactly the same functions (fixed by the seed), and the two attributed ones
the same attribute tokens, so that the variants differ only in what the attribute does. The mix:
free functions, methods (`&self`, `&mut self`), `async fn`s, generic functions, `impl Trait`
returns and `Result` returns; parameters of primitive, string and other types; bodies of a few
statements with loops, matches, closures and formatting; arguments with and without `ret`, `err`
and `fields`. Statements only use parameters the function has, plus two locals of its own.
"""
import argparse
import os
import random

# name, type, weight
PARAMS = [
    ("a", "u32", 4),
    ("n", "usize", 2),
    ("flag", "bool", 2),
    ("ratio", "f64", 1),
    ("ch", "char", 1),
    ("name", "&str", 4),
    ("owned", "String", 2),
    ("xs", "&[i64]", 3),
    ("opt", "Option<String>", 2),
    ("bytes", "Vec<u8>", 1),
    ("map", "&std::collections::HashMap<String, u64>", 1),
]

# (parameters needed, statement). `{j}` makes names unique within a function; `acc: u64` and
# `out: String` are always there.
STMTS = [
    ((), "while acc > 1_000_000 {{ acc /= 7; }}"),
    ((), "loop {{ acc += 1; if acc % 5 == 0 {{ break; }} }}"),
    ((), "let label{j} = match acc {{ 0 => \"zero\", 1..=9 => \"small\", _ => \"large\" }}; out.push_str(label{j});"),
    ((), "let k{j} = acc; let c{j} = move |y: u64| -> u64 {{ y.rotate_left(3) ^ k{j} }}; acc = c{j}(acc);"),
    ((), "out = out.trim().to_uppercase();"),
    (("a",), "match a % 4 {{ 0 => acc += 1, 1 | 2 => acc = acc.wrapping_mul(3), _ => {{ out.push('a'); }} }}"),
    (("a",), "let arr{j} = [a, a.wrapping_add(1), a.wrapping_mul(2)]; acc += arr{j}.iter().map(|&x| x as u64).sum::<u64>();"),
    (("a",), 'let _ = write!(out, "[{{}}:{{:>4}}]", a, acc % 1000);'),
    (("n",), "for i{j} in 0..n.min(8) {{ acc = acc.wrapping_add(i{j} as u64 * 3); }}"),
    (("flag",), "if flag && acc % 2 == 0 {{ acc = acc.saturating_sub(1); }} else if !flag {{ acc = acc.saturating_add(2); }}"),
    (("ratio",), "acc += (ratio * 10.0).max(0.0) as u64;"),
    (("ch",), "if ch.is_alphabetic() {{ out.push(ch); }} else {{ acc += ch as u64; }}"),
    (("name",), "for c in name.chars().rev() {{ if c.is_alphanumeric() {{ out.push(c); }} }}"),
    (("name",), "let parts{j}: Vec<&str> = name.split(',').map(str::trim).collect(); acc += parts{j}.len() as u64;"),
    (("name", "a"), 'let s{j} = format!("{{}}-{{}}", name, a); out.push_str(&s{j});'),
    (("owned",), "acc += owned.bytes().filter(|b| b.is_ascii_digit()).count() as u64;"),
    (("xs",), "for (k{j}, x) in xs.iter().enumerate() {{ if *x > k{j} as i64 {{ acc = acc.wrapping_add(*x as u64); }} else {{ acc ^= k{j} as u64; }} }}"),
    (("xs",), "let v{j}: Vec<u64> = xs.iter().map(|x| (*x as u64).wrapping_mul(2)).filter(|x| x % 3 != 0).collect(); acc = acc.wrapping_add(v{j}.iter().sum::<u64>());"),
    (("xs",), "let w{j} = xs.windows(2).filter(|w| w[0] < w[1]).count(); acc += w{j} as u64;"),
    (("opt",), "if let Some(ref o) = opt {{ acc += o.len() as u64; }} else {{ out.push('-'); }}"),
    (("opt",), "match opt.as_deref() {{ Some(\"x\") => acc += 2, Some(other) if other.len() > 3 => {{ acc += other.len() as u64; }} Some(_) | None => {{}} }}"),
    (("bytes",), "acc += bytes.iter().map(|&b| b as u64).fold(0u64, |s, b| s.wrapping_add(b));"),
    (("map",), "let total{j}: u64 = map.values().copied().filter(|v| *v > 10).sum(); acc ^= total{j};"),
    (("t",), 'out.push_str(&format!("{{:?}}", t.clone()));'),
]

ATTRS_PLAIN = [
    (6, ""),
    (3, "ret"),
    (2, 'level = "debug", ret'),
    (2, "fields(count = 1, kind = \"plain\")"),
    (2, "skip({p0}), fields(first = ?{p0})"),
    (1, 'name = "renamed", target = "bench", level = "trace"'),
    (1, "skip_all, ret"),
]
ATTRS_RESULT = [
    (4, "err"),
    (3, "ret, err"),
    (2, 'level = "info", err(Debug)'),
    (2, ""),
    (1, "fields(count = 2), err"),
]
# `ret` needs the returned value's `Debug`, which an `impl Trait` does not give.
ATTRS_IMPL = [(3, ""), (2, "fields(count = 3)"), (1, 'level = "warn"')]


def pick(rng, weighted):
    total = sum(w for w, _ in weighted)
    r = rng.uniform(0, total)
    for w, x in weighted:
        r -= w
        if r <= 0:
            return x
    return weighted[-1][1]


def function(rng, i, recv=None):
    """One function (or method, when `recv` is `&self` or `&mut self`) and its attribute text."""
    is_async = rng.random() < 0.2
    ret_kind = pick(rng, [(6, "u64"), (3, "result"), (1, "iter"), (1, "display")])
    generic = rng.random() < 0.25
    params = [p for p in PARAMS if rng.random() < p[2] / 10]
    if not params:
        params = [PARAMS[0]]
    sig = [f"{n}: {ty}" for n, ty, _ in params]
    if recv:
        sig.insert(0, recv)
    if generic:
        sig.append("t: T")
    have = {n for n, _, _ in params} | ({"t"} if generic else set())

    head = "pub " + ("async " if is_async else "") + (f"fn m{i}" if recv else f"fn f{i}")
    where = ""
    if generic:
        if rng.random() < 0.5:
            head += "<T: std::fmt::Debug + Clone>"
        else:
            head += "<T>"
            where = " where T: std::fmt::Debug + Clone"
    rets = {
        "u64": "u64",
        "result": "Result<u64, String>",
        "iter": "impl Iterator<Item = u64>",
        "display": "impl std::fmt::Display",
    }
    lines = [f"{head}({', '.join(sig)}) -> {rets[ret_kind]}{where} {{"]
    lines.append("    let mut acc: u64 = 1;")
    lines.append("    let mut out = String::new();")
    usable = [s for need, s in STMTS if set(need) <= have]
    for j in range(rng.randint(2, 4)):
        lines.append("    " + rng.choice(usable).format(j=j))
    if recv == "&self":
        lines.append("    acc = acc.wrapping_add(self.v);")
    elif recv == "&mut self":
        lines.append("    self.v = self.v.wrapping_add(acc);")
    if is_async:
        lines.append("    acc += async { 3u64 }.await;")
    if ret_kind == "result":
        lines.append("    let len: u64 = out.len().to_string().parse().map_err(|e: std::num::ParseIntError| e.to_string())?;")
        lines.append('    if acc % 3 == 0 { Err(format!("bad {}", acc + len)) } else { Ok(acc) }')
    elif ret_kind == "iter":
        lines.append("    vec![acc, out.len() as u64].into_iter().map(move |v| v ^ acc)")
    elif ret_kind == "display":
        lines.append('    format!("{}:{}", acc, out)')
    else:
        lines.append("    acc.wrapping_add(out.len() as u64)")
    lines.append("}")

    table = {"result": ATTRS_RESULT, "iter": ATTRS_IMPL, "display": ATTRS_IMPL}.get(ret_kind, ATTRS_PLAIN)
    args = pick(rng, table).format(p0=params[0][0])
    return "\n".join(lines), args


# (signature, body): one or two statements each, over integers and strings.
SMALL = [
    ("(a: u32, b: u32) -> u32", "a.wrapping_add(b)"),
    ("(a: u64) -> u64", "let x = a.rotate_left(3);\n    x ^ a"),
    ("(s: &str) -> usize", "s.len()"),
    ("(s: &str, n: usize) -> bool", "let t = s.trim();\n    t.len() > n"),
    ("(flag: bool, a: i64) -> i64", "if flag { a } else { -a }"),
    ("(v: &[u8]) -> u8", "v.first().copied().unwrap_or(0)"),
    ("(a: u32)", "let _ = a.count_ones();"),
    ("(owned: String) -> String", "owned + \"!\""),
]


def small_args(rng):
    return pick(rng, [(8, ""), (1, "ret"), (1, 'level = "debug"')])


def small_function(rng, i):
    sig, body = rng.choice(SMALL)
    return f"pub fn s{i}{sig} {{\n    {body}\n}}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--n", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument(
        "--attr", choices=["none", "identity", "instrument", "item_text", "body_text"], required=True)
    ap.add_argument("--runtime-path", required=True, help="the quorvel runtime crate")
    ap.add_argument("--identity-path", required=True, help="the crate of the identity attribute")
    ap.add_argument("--refs-path", required=True, help="the crate of the reference attributes")
    ap.add_argument(
        "--small", action="store_true",
        help="small functions instead (one or two statements, as a new user would instrument a crate)")
    args = ap.parse_args()

    rng = random.Random(args.seed)
    os.makedirs(os.path.join(args.out, "src"), exist_ok=True)
    # Every variant has the same dependencies; rustc loads a crate only where it is used.
    with open(os.path.join(args.out, "Cargo.toml"), "w") as f:
        f.write(
            '[package]\nname = "expand-bench-fns"\nversion = "0.0.0"\nedition = "2021"\npublish = false\n\n'
            "[dependencies]\n"
            f'quorvel = {{ path = "{args.runtime_path}" }}\n'
            f'bridge-ref-macros = {{ path = "{args.identity_path}" }}\n'
            f'expand-ref-macros = {{ path = "{args.refs_path}" }}\n\n[workspace]\n'
        )
    header = "#![allow(unused, clippy::all)]\nuse std::fmt::Write as _;\n"
    if args.attr == "instrument":
        header += "use quorvel::instrument;\n"
    elif args.attr == "identity":
        header += "use bridge_ref_macros::identity as instrument;\n"
    elif args.attr in ("item_text", "body_text"):
        header += f"use expand_ref_macros::{args.attr} as instrument;\n"

    def attr(text):
        if args.attr == "none":
            return ""
        return "#[instrument]\n" if not text else f"#[instrument({text})]\n"

    out = [header]
    if args.small:
        for i in range(args.n):
            out.append(attr(small_args(rng)) + small_function(rng, i))
        with open(os.path.join(args.out, "src", "lib.rs"), "w") as f:
            f.write("\n\n".join(out) + "\n")
        return
    i = 0
    while i < args.n:
        if rng.random() < 0.2:
            # A struct with a few methods.
            k = min(rng.randint(2, 5), args.n - i)
            s = f"S{i}"
            methods = []
            for _ in range(k):
                code, text = function(rng, i, recv=rng.choice(["&self", "&self", "&mut self"]))
                methods.append(attr(text) + code)
                i += 1
            body = "\n\n".join("    " + m.replace("\n", "\n    ") for m in methods)
            out.append(f"#[derive(Debug, Clone, Default)]\npub struct {s} {{\n    v: u64,\n}}\n\nimpl {s} {{\n{body}\n}}")
        else:
            code, text = function(rng, i)
            out.append(attr(text) + code)
            i += 1
    with open(os.path.join(args.out, "src", "lib.rs"), "w") as f:
        f.write("\n\n".join(out) + "\n")


if __name__ == "__main__":
    main()
