#!/usr/bin/env python3
"""Writes a crate of N ordinary functions, each under `#[m]`, for measuring a macro's cost.

    gen.py OUT --n 1000 --macro-path PATH --macro-package NAME --use 'macro_under_test::instrument'
    gen.py OUT --n 1000 --baseline          # the same functions with no attribute

The functions are fixed by the seed, so every variant checks exactly the same code. Each has a
few parameters of assorted types, sometimes a generic one, and a body of 5-30 statements with
loops, matches, method chains, closures and formatting. Locals a statement needs that are not
parameters of this function are bound at the top of the body, so every body type-checks.
"""
import argparse
import os
import random

PARAMS = [
    ("a", "u32", "let a: u32 = 7;"),
    ("name", "&str", 'let name: &str = "alpha,beta";'),
    ("xs", "&[i64]", "let xs: &[i64] = &[3, -1, 4, 1, -5];"),
    ("opt", "Option<String>", "let opt: Option<String> = None;"),
    ("flag", "bool", "let flag = false;"),
    ("map", "&std::collections::HashMap<String, u64>",
     "let map = &std::collections::HashMap::<String, u64>::new();"),
]

# Statements over the locals above plus `acc: u64`, `out: String` and the generic `t`.
# `{j}` makes names unique within a function.
STMTS = [
    "for (k{j}, x) in xs.iter().enumerate() {{ if *x > k{j} as i64 {{ acc = acc.wrapping_add(*x as u64); }} else {{ acc ^= k{j} as u64; }} }}",
    "match a % 4 {{ 0 => acc += 1, 1 | 2 => acc = acc.wrapping_mul(3), _ => {{ out.push_str(name); }} }}",
    'let s{j} = format!("{{}}-{{:?}}-{{}}", name, t, a); out.push_str(&s{j});',
    "let v{j}: Vec<u64> = xs.iter().map(|x| (*x as u64).wrapping_mul(2)).filter(|x| x % 3 != 0).collect(); acc = acc.wrapping_add(v{j}.iter().sum::<u64>());",
    "if let Some(ref o) = opt {{ acc += o.len() as u64; }} else {{ out.push('-'); }}",
    "while acc > 1_000_000 {{ acc /= 7; }}",
    "let k{j} = acc; let c{j} = move |y: u64| -> u64 {{ y.rotate_left(3) ^ k{j} }}; acc = c{j}(acc);",
    "out = out.trim().to_uppercase();",
    "let parts{j}: Vec<&str> = name.split(',').map(str::trim).collect(); acc += parts{j}.len() as u64;",
    'let _ = write!(out, "[{{}}:{{:>4}}]", a, acc % 1000);',
    "loop {{ acc += 1; if acc % 5 == 0 {{ break; }} }}",
    "let m{j} = xs.iter().copied().max().unwrap_or_default(); acc = acc.wrapping_add(m{j}.unsigned_abs());",
    "for ch in name.chars().rev() {{ if ch.is_alphanumeric() {{ out.push(ch); }} }}",
    'let t{j} = t.clone(); out.push_str(&format!("{{t{j}:?}}"));',
    "match opt.as_deref() {{ Some(\"x\") => acc += 2, Some(other) if other.len() > 3 => {{ acc += other.len() as u64; }} Some(_) | None => {{}} }}",
    "let arr{j} = [a, a.wrapping_add(1), a.wrapping_mul(2)]; acc += arr{j}.iter().map(|&x| x as u64).sum::<u64>();",
    "if flag && acc % 2 == 0 {{ acc = acc.saturating_sub(1); }} else if !flag {{ acc = acc.saturating_add(2); }}",
    "let total{j}: u64 = map.values().copied().filter(|v| *v > 10).sum(); acc ^= total{j};",
    "let mut keys{j}: Vec<&String> = map.keys().collect(); keys{j}.sort(); if let Some(first) = keys{j}.first() {{ out.push_str(first); }}",
    "let pair{j} = (a as u64, name.len()); let (p{j}, q{j}) = pair{j}; acc = acc.wrapping_add(p{j} * q{j} as u64);",
    "let r{j}: Result<u32, String> = if a > 3 {{ Ok(a) }} else {{ Err(format!(\"small {{}}\", a)) }}; match r{j} {{ Ok(v) => acc += v as u64, Err(e) => out.push_str(&e) }}",
    "let w{j} = xs.windows(2).filter(|w| w[0] < w[1]).count(); acc += w{j} as u64;",
    "let label{j} = match acc {{ 0 => \"zero\", 1..=9 => \"small\", _ => \"large\" }}; out.push_str(label{j});",
    "let doubled{j}: String = name.chars().flat_map(|c| [c, c]).take(16).collect(); out.push_str(&doubled{j});",
]


def function(rng, i):
    params = [p for p in PARAMS if rng.random() < 0.5]
    if not params:
        params = [PARAMS[0]]
    generic = rng.random() < 0.4
    sig_params = [f"{n}: {ty}" for n, ty, _ in params]
    if generic:
        sig_params.append("t: T")
    head = f"pub fn f{i}"
    if generic:
        head += "<T: std::fmt::Debug + Clone>"
    lines = [f"{head}({', '.join(sig_params)}) -> u64 {{"]
    names = {n for n, _, _ in params}
    for n, _, default in PARAMS:
        if n not in names:
            lines.append(f"    {default}")
    if not generic:
        lines.append(f"    let t = {i}u32;")
    lines.append("    let mut acc: u64 = 1;")
    lines.append("    let mut out = String::new();")
    for j in range(rng.randint(5, 30)):
        lines.append("    " + rng.choice(STMTS).format(j=j))
    lines.append("    acc.wrapping_add(out.len() as u64)")
    lines.append("}")
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--n", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--baseline", action="store_true")
    ap.add_argument("--macro-path")
    ap.add_argument("--macro-package")
    ap.add_argument("--use", dest="use_path", help="path of the attribute, as `m` is imported")
    args = ap.parse_args()

    rng = random.Random(args.seed)
    os.makedirs(os.path.join(args.out, "src"), exist_ok=True)
    deps = ""
    header = "#![allow(unused, clippy::all)]\nuse std::fmt::Write as _;\n"
    attr = ""
    if not args.baseline:
        if args.macro_package == "quorvel":
            # The runtime, under its own name: the code the macro writes names `::quorvel`.
            deps = f'quorvel = {{ path = "{args.macro_path}" }}\n'
            use_path = args.use_path.replace("macro_under_test::", "quorvel::", 1)
        else:
            deps = f'macro_under_test = {{ package = "{args.macro_package}", path = "{args.macro_path}" }}\n'
            use_path = args.use_path
        header += f"use {use_path} as m;\n"
        attr = "#[m]\n"
    with open(os.path.join(args.out, "Cargo.toml"), "w") as f:
        f.write('[package]\nname = "bridge-bench-fns"\nversion = "0.0.0"\nedition = "2021"\n'
                "publish = false\n\n[dependencies]\n" + deps + "\n[workspace]\n")
    body = [header]
    for i in range(args.n):
        body.append(attr + function(rng, i))
    with open(os.path.join(args.out, "src", "lib.rs"), "w") as f:
        f.write("\n\n".join(body) + "\n")


if __name__ == "__main__":
    main()
