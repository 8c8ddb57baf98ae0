//! Reference points for what crossing the compiler's proc-macro interface costs.
//!
//! `identity` hands the item back; `walk` also visits every tree, reading the text of each
//! identifier and literal (what our bridge does on the way in); `rebuild` walks and builds the
//! whole stream again, tree by tree, new groups given the old spans (what a macro that copies
//! its input pays). `runs` hands the item back followed by about 60 new call-site tokens,
//! made the way `QV_RUN_MODE` says (read at expansion time):
//!
//! - `tok`: one token at a time, literals lexed from their text, as our bridge builds them;
//! - `tokc`: one token at a time, literals from the `Literal` constructors (no lexer call);
//! - `str`: the compiler's lexer (`TokenStream::from_str`) once per run of `QV_RUN_LEN`
//!   tokens (0: the whole block in one call); a run never ends inside a joint operator.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

#[proc_macro_attribute]
pub fn identity(_attr: TokenStream, item: TokenStream) -> TokenStream {
    item
}

#[proc_macro_attribute]
pub fn walk(_attr: TokenStream, item: TokenStream) -> TokenStream {
    let mut bytes = 0usize;
    visit(item.clone(), &mut bytes);
    std::hint::black_box(bytes);
    item
}

#[proc_macro_attribute]
pub fn rebuild(_attr: TokenStream, item: TokenStream) -> TokenStream {
    let mut bytes = 0usize;
    let out = copy(item, &mut bytes);
    std::hint::black_box(bytes);
    out
}

#[proc_macro_attribute]
pub fn runs(_attr: TokenStream, item: TokenStream) -> TokenStream {
    let mode = std::env::var("QV_RUN_MODE").unwrap_or_else(|_| "str".to_string());
    let len: usize = std::env::var("QV_RUN_LEN")
        .ok()
        .and_then(|s| s.parse().ok())
        .unwrap_or(0);
    let mut out = item;
    out.extend(block(&mode, len));
    out
}

fn visit(stream: TokenStream, bytes: &mut usize) {
    for tree in stream {
        match tree {
            TokenTree::Group(g) => visit(g.stream(), bytes),
            TokenTree::Ident(i) => *bytes += i.to_string().len(),
            TokenTree::Literal(l) => *bytes += l.to_string().len(),
            TokenTree::Punct(p) => *bytes += p.as_char() as usize & 1,
        }
    }
}

fn copy(stream: TokenStream, bytes: &mut usize) -> TokenStream {
    stream
        .into_iter()
        .map(|tree| match tree {
            TokenTree::Group(g) => {
                let mut new = Group::new(g.delimiter(), copy(g.stream(), bytes));
                new.set_span(g.span());
                TokenTree::Group(new)
            }
            TokenTree::Ident(i) => {
                *bytes += i.to_string().len();
                TokenTree::Ident(i)
            }
            TokenTree::Literal(l) => {
                *bytes += l.to_string().len();
                TokenTree::Literal(l)
            }
            other => other,
        })
        .collect()
}

// The block's body, one token per entry: (text, kind) with kind 'i' ident, 'p' alone punct,
// 'j' joint punct, 'u' u8 literal, 's' string literal; 58 tokens.
fn body() -> Vec<(&'static str, char)> {
    let mut t = Vec::new();
    for name in ["_a", "_b", "_c"] {
        t.extend([("let", 'i'), (name, 'i'), ("=", 'p')]);
        for seg in ["core", "primitive", "u8"] {
            t.extend([(":", 'j'), (":", 'p'), (seg, 'i')]);
        }
        t.extend([(":", 'j'), (":", 'p'), ("MAX", 'i'), (";", 'p')]);
    }
    t.extend([
        ("let", 'i'),
        ("_d", 'i'),
        ("=", 'p'),
        ("1", 'u'),
        (";", 'p'),
    ]);
    t.extend([
        ("let", 'i'),
        ("_e", 'i'),
        ("=", 'p'),
        ("f", 's'),
        (";", 'p'),
    ]);
    t
}

// `const _: () = { body };`: only the body's tokens are made as `mode` says, so the modes
// differ in exactly the tokens under test.
fn block(mode: &str, len: usize) -> TokenStream {
    let body = body();
    let inner = match mode {
        "tok" | "tokc" => body
            .iter()
            .map(|&(text, kind)| one(text, kind, mode == "tokc"))
            .collect(),
        _ => lexed(&body, len),
    };
    let mut braces = Group::new(Delimiter::Brace, inner);
    braces.set_span(Span::call_site());
    let mut unit = Group::new(Delimiter::Parenthesis, TokenStream::new());
    unit.set_span(Span::call_site());
    [
        one("const", 'i', false),
        one("_", 'i', false),
        one(":", 'p', false),
        TokenTree::Group(unit),
        one("=", 'p', false),
        TokenTree::Group(braces),
        one(";", 'p', false),
    ]
    .into_iter()
    .collect()
}

fn one(text: &str, kind: char, constructors: bool) -> TokenTree {
    let span = Span::call_site();
    match kind {
        'i' => TokenTree::Ident(Ident::new(text, span)),
        'p' | 'j' => {
            let spacing = if kind == 'j' {
                Spacing::Joint
            } else {
                Spacing::Alone
            };
            let mut p = Punct::new(text.chars().next().unwrap(), spacing);
            p.set_span(span);
            TokenTree::Punct(p)
        }
        _ => {
            let mut lit = match (kind, constructors) {
                ('u', true) => Literal::u8_suffixed(text.parse().unwrap()),
                ('s', true) => Literal::string(text),
                ('u', false) => format!("{text}u8").parse().unwrap(),
                _ => format!("{text:?}").parse().unwrap(),
            };
            lit.set_span(span);
            TokenTree::Literal(lit)
        }
    }
}

fn lexed(body: &[(&str, char)], len: usize) -> TokenStream {
    let len = if len == 0 { body.len() } else { len };
    let mut out = TokenStream::new();
    let mut i = 0;
    while i < body.len() {
        let mut j = (i + len).min(body.len());
        while j < body.len() && body[j - 1].1 == 'j' {
            j += 1;
        }
        let mut text = String::new();
        for &(t, k) in &body[i..j] {
            match k {
                'u' => text.push_str(&format!("{t}u8")),
                's' => text.push_str(&format!("{t:?}")),
                _ => text.push_str(t),
            }
            if k != 'j' {
                text.push(' ');
            }
        }
        out.extend(text.parse::<TokenStream>().unwrap());
        i = j;
    }
    out
}
