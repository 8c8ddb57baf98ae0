//! The compiler boundary: moves token streams between `proc_macro` and the C++ engine.
//!
//! Input trees are walked once and written as records with their text beside them (see
//! `src/host/wire.h` for the format); every tree is also kept in a table, so that the engine
//! can hand an unchanged tree back by its number and we re-emit the very tree we received,
//! with its spans and hygiene. A function's body first crosses as text, in one piece.
//! New tokens name their span by number: the call site, an input tree's span, or an input
//! group's opening or closing delimiter.
//!
//! The build script compiles this file as a library of its own, optimised, which the macro
//! crate links; where that cannot be done, the macro crate compiles it as a module.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::panic::{catch_unwind, AssertUnwindSafe};

/// One input token, laid out as the engine's `qv::wire::Record`.
#[repr(C)]
#[derive(Clone, Copy)]
struct Record {
    tag: u8,
    a: u8,
    b: u8,
    pad: u8,
    x: u32,
    y: u32,
}

extern "C" {
    fn quorvel_expand(
        records: *const Record,
        count: usize,
        text: *const u8,
        text_len: usize,
        out: *mut *mut u8,
        out_len: *mut usize,
    ) -> i32;
    fn quorvel_free(p: *mut u8);
}

const REF: u8 = 0;
const GROUP: u8 = 1;
const IDENT: u8 = 2;
const PUNCT: u8 = 3;
const LITERAL: u8 = 4;
const SOURCE: u8 = 5;
const STREAM: u8 = 6;
const GROUP_OF: u8 = 7;
const TEXT: u8 = 8;
const END: u8 = 0xFF;

/// Runs one expansion. Whatever happens, the compiler gets tokens back: an engine failure
/// becomes a compile error followed by the item as it was written.
///
/// A function's body is most of its tokens, and most expansions only wrap it: it first
/// crosses as one text, and the engine hands it back whole. Only when the engine must see or
/// rewrite its trees (it says so) is the item walked again, every tree.
pub fn expand(attr: TokenStream, item: TokenStream) -> TokenStream {
    let mut inputs = Inputs::default();
    inputs.write(attr);
    let attr_len = (inputs.records.len(), inputs.text.len(), inputs.trees.len());
    let top: Vec<TokenTree> = item.into_iter().collect();

    let mut called = None;
    if inputs.write_item(&top, true) {
        // Anything but an answer (the engine asks for the trees, or failed) is settled by the
        // full walk, which is the reference.
        if let answer @ Called::Answer(_) = call_engine(&inputs.records, &inputs.text) {
            called = Some(answer);
        }
    }
    let from_text = match called {
        Some(_) if std::env::var_os(CHECK_TEXT_BODY).is_some() => called.take(),
        _ => None,
    };
    let called = called.unwrap_or_else(|| {
        inputs.truncate(attr_len);
        inputs.write_item(&top, false);
        call_engine(&inputs.records, &inputs.text)
    });
    let called = match (from_text, called) {
        (Some(Called::Answer(a)), Called::Answer(b)) if a.bytes() != b.bytes() => Called::Failed(
            "the expansion from the body's text differs from the expansion from its trees"
                .to_string(),
        ),
        (_, called) => called,
    };
    let answer = match called {
        Called::Answer(bytes) => catch_unwind(AssertUnwindSafe(|| inputs.build(bytes.bytes())))
            .unwrap_or_else(|_| Err("the engine's answer could not be built".to_string())),
        Called::Failed(message) => Err(message),
        Called::NeedsTrees => Err("the engine asked for trees it was given".to_string()),
    };
    let out = match answer {
        Ok(stream) => stream,
        Err(message) => inputs.internal_error(&message),
    };
    // A tree holds no memory on this side, only handles to the compiler's, and the compiler
    // frees whatever its handles still name when the call returns, all at once: the input
    // trees are forgotten rather than dropped, one interface call per group each.
    inputs.trees.drain(..).for_each(std::mem::forget);
    top.into_iter().for_each(std::mem::forget);
    out
}

/// Set (to anything) in the compiler's environment, every body that crossed as text is
/// expanded again from its trees and the two answers must be the same bytes: a test mode.
const CHECK_TEXT_BODY: &str = "QUORVEL_CHECK_TEXT_BODY";

/// The engine's answer, read in place and released to the engine when dropped.
struct Answer {
    ptr: *mut u8,
    len: usize,
}

impl Answer {
    fn bytes(&self) -> &[u8] {
        if self.ptr.is_null() {
            return &[];
        }
        // SAFETY: the engine handed back a buffer of `len` bytes that stays valid until we
        // give it to `quorvel_free`, which only `drop` does.
        unsafe { std::slice::from_raw_parts(self.ptr, self.len) }
    }
}

impl Drop for Answer {
    fn drop(&mut self) {
        if !self.ptr.is_null() {
            // SAFETY: see `bytes`; the buffer is released once.
            unsafe { quorvel_free(self.ptr) };
        }
    }
}

enum Called {
    Answer(Answer),
    Failed(String),
    NeedsTrees,
}

fn call_engine(records: &[Record], text: &str) -> Called {
    let mut answer = Answer {
        ptr: std::ptr::null_mut(),
        len: 0,
    };
    // SAFETY: the engine reads the records and the text only during the call.
    let status = unsafe {
        quorvel_expand(
            records.as_ptr(),
            records.len(),
            text.as_ptr(),
            text.len(),
            &mut answer.ptr,
            &mut answer.len,
        )
    };
    match status {
        0 => Called::Answer(answer),
        2 => Called::NeedsTrees,
        _ if answer.bytes().is_empty() => Called::Failed("the engine failed".to_string()),
        _ => Called::Failed(String::from_utf8_lossy(answer.bytes()).into_owned()),
    }
}

#[derive(Default)]
struct Inputs {
    /// One record per input tree (and one per stream), as the engine reads them.
    records: Vec<Record>,
    /// The text of every identifier and literal, back to back.
    text: String,
    /// Every input tree, numbered in the order its record starts.
    trees: Vec<TokenTree>,
    /// The numbers of the item's top-level trees.
    item_roots: Vec<usize>,
}

impl Inputs {
    /// Writes the attribute's stream, groups without recursion so that no nesting depth can
    /// overflow. A stream or group record holds its number of trees, patched in once known. This runs
    /// once per input token: one push per token.
    fn write(&mut self, stream: TokenStream) {
        if self.records.capacity() == 0 {
            self.records.reserve(1 << 10);
            self.trees.reserve(1 << 10);
            self.text.reserve(1 << 13);
        }
        let at = self.records.len();
        self.records.push(record(STREAM, 0, 0, 0, 0));
        let mut count = 0;
        for tree in stream {
            count += 1;
            self.write_tree(tree);
        }
        self.records[at].x = count;
    }

    /// Writes the item from its top-level trees; with `text_body`, a last tree that is a
    /// brace group (a function's body) crosses as the text of its contents. Says whether
    /// one did.
    fn write_item(&mut self, top: &[TokenTree], text_body: bool) -> bool {
        self.records.push(record(STREAM, 0, 0, top.len() as u32, 0));
        let body = match top.last() {
            Some(TokenTree::Group(g)) if text_body && g.delimiter() == Delimiter::Brace => Some(g),
            _ => None,
        };
        let walked = top.len() - usize::from(body.is_some());
        for tree in &top[..walked] {
            self.item_roots.push(self.trees.len());
            self.write_tree(tree.clone());
        }
        let Some(body) = body else { return false };
        self.item_roots.push(self.trees.len());
        let start = self.text.len();
        // The compiler prints the whole body in one call.
        self.text.push_str(&body.stream().to_string());
        let len = self.text.len() - start;
        self.records
            .push(record(TEXT, 1, 0, start as u32, len as u32));
        self.trees.push(top[walked].clone());
        true
    }

    /// Forgets everything after the first `len` records, text bytes and trees (the
    /// attribute's), so that the item can be written again.
    fn truncate(&mut self, (records, text, trees): (usize, usize, usize)) {
        self.records.truncate(records);
        self.text.truncate(text);
        self.trees.truncate(trees);
        self.item_roots.clear();
    }

    /// Writes one tree and everything inside it.
    fn write_tree(&mut self, tree: TokenTree) {
        let mut stack: Vec<(proc_macro::token_stream::IntoIter, usize, u32)> = Vec::new();
        let mut next = Some(tree);
        loop {
            let tree = match next.take() {
                Some(tree) => tree,
                None => {
                    let Some(top) = stack.last_mut() else { return };
                    match top.0.next() {
                        Some(tree) => {
                            top.2 += 1;
                            tree
                        }
                        None => {
                            let (_, at, count) = stack.pop().expect("the stack is not empty");
                            self.records[at].x = count;
                            continue;
                        }
                    }
                }
            };
            let mut inner = None;
            let rec = match &tree {
                TokenTree::Group(g) => {
                    inner = Some(g.stream());
                    let delimiter = match g.delimiter() {
                        Delimiter::Parenthesis => 0,
                        Delimiter::Brace => 1,
                        Delimiter::Bracket => 2,
                        Delimiter::None => 3,
                    };
                    record(GROUP, delimiter, 0, 0, 0)
                }
                TokenTree::Ident(i) => self.text_record(IDENT, i),
                TokenTree::Punct(p) => {
                    let spacing = match p.spacing() {
                        Spacing::Alone => 0,
                        Spacing::Joint => 1,
                    };
                    record(PUNCT, p.as_char() as u8, spacing, 0, 0)
                }
                TokenTree::Literal(l) => self.text_record(LITERAL, l),
            };
            let at = self.records.len();
            self.records.push(rec);
            self.trees.push(tree);
            if let Some(inner) = inner {
                stack.push((inner.into_iter(), at, 0));
            }
        }
    }

    /// Appends a token's text to the text buffer, formatted in place (no String of its own:
    /// `to_string` formats just the same, then copies).
    fn text_record(&mut self, tag: u8, token: &dyn std::fmt::Display) -> Record {
        use std::fmt::Write;
        let start = self.text.len();
        // Writing into a String cannot fail.
        let _ = write!(self.text, "{token}");
        record(tag, 0, 0, start as u32, (self.text.len() - start) as u32)
    }

    fn span(&self, id: u32, call_site: Span) -> Span {
        if id == 0 {
            return call_site;
        }
        let tree = ((id - 1) / 3) as usize;
        if tree >= self.trees.len() {
            return call_site;
        }
        match (&self.trees[tree], (id - 1) % 3) {
            (TokenTree::Group(g), 1) => g.span_open(),
            (TokenTree::Group(g), 2) => g.span_close(),
            (t, _) => t.span(),
        }
    }

    /// Rebuilds the engine's answer as a compiler token stream.
    ///
    /// The bytes are read by plain indexing: an answer cut short panics at the first byte past
    /// its end, which `expand` reports like any other answer that cannot be built.
    fn build(&self, b: &[u8]) -> Result<TokenStream, String> {
        let call_site = Span::call_site();
        let mut at = 0;
        let mut stack = vec![Frame::new(Delimiter::None, 0)];
        loop {
            let tag = b[at];
            let Some(frame) = stack.last_mut() else {
                unreachable!("the top frame is never popped here")
            };
            match tag {
                REF => {
                    let id = le32(b, at + 1) as usize;
                    at += 5;
                    if id >= self.trees.len() {
                        return Err("reference to an unknown tree".to_string());
                    }
                    frame.trees.push(self.trees[id].clone());
                }
                GROUP_OF => {
                    let delimiter = delimiter_of(b[at + 1])?;
                    let span = self.span(le32(b, at + 2), call_site);
                    let id = le32(b, at + 6) as usize;
                    at += 10;
                    // The very contents the compiler handed out, in a group of our own.
                    let source = match self.trees.get(id) {
                        Some(TokenTree::Group(source)) => source,
                        _ => return Err("group of a tree that is no group".to_string()),
                    };
                    let mut g = Group::new(delimiter, source.stream());
                    g.set_span(span);
                    frame.trees.push(TokenTree::Group(g));
                }
                GROUP => {
                    let delimiter = delimiter_of(b[at + 1])?;
                    let span = le32(b, at + 2);
                    at += 6;
                    stack.push(Frame::new(delimiter, span));
                }
                IDENT => {
                    let span = self.span(le32(b, at + 1), call_site);
                    let (text, end) = text_at(b, at + 5)?;
                    at = end;
                    let ident = match text.strip_prefix("r#") {
                        Some(raw) => Ident::new_raw(raw, span),
                        None => Ident::new(text, span),
                    };
                    frame.trees.push(TokenTree::Ident(ident));
                }
                PUNCT => {
                    let spacing = if b[at + 2] == 1 {
                        Spacing::Joint
                    } else {
                        Spacing::Alone
                    };
                    let mut p = Punct::new(b[at + 1] as char, spacing);
                    p.set_span(self.span(le32(b, at + 3), call_site));
                    at += 7;
                    frame.trees.push(TokenTree::Punct(p));
                }
                LITERAL => {
                    let span = self.span(le32(b, at + 1), call_site);
                    let (text, end) = text_at(b, at + 5)?;
                    at = end;
                    let mut lit: Literal =
                        text.parse().map_err(|_| format!("not a literal: {text}"))?;
                    lit.set_span(span);
                    frame.trees.push(TokenTree::Literal(lit));
                }
                SOURCE => {
                    let (text, end) = text_at(b, at + 1)?;
                    at = end;
                    let stream: TokenStream = text
                        .parse()
                        .map_err(|_| format!("tokens that do not lex: {text}"))?;
                    frame.flush();
                    frame.streams.push(stream);
                }
                END => {
                    at += 1;
                    let Some(done) = stack.pop() else {
                        unreachable!("a frame is open")
                    };
                    let span = self.span(done.span, call_site);
                    let delimiter = done.delimiter;
                    let stream = done.finish();
                    match stack.last_mut() {
                        Some(parent) => {
                            let mut g = Group::new(delimiter, stream);
                            g.set_span(span);
                            parent.trees.push(TokenTree::Group(g));
                        }
                        None if at == b.len() => return Ok(stream),
                        None => return Err("trailing bytes".to_string()),
                    }
                }
                _ => return Err("unknown record".to_string()),
            }
        }
    }

    /// A compile error with the engine's message, and the item exactly as it came in.
    fn internal_error(&self, message: &str) -> TokenStream {
        let text = format!(
            "::core::compile_error! {{ {:?} }}",
            format!("internal error in #[instrument]: {message}")
        );
        let mut out: TokenStream = text.parse().unwrap_or_default();
        out.extend(self.item_roots.iter().map(|&i| self.trees[i].clone()));
        out
    }
}

fn record(tag: u8, a: u8, b: u8, x: u32, y: u32) -> Record {
    Record {
        tag,
        a,
        b,
        pad: 0,
        x,
        y,
    }
}

/// One group being rebuilt: runs of trees are gathered and handed over in one piece.
struct Frame {
    delimiter: Delimiter,
    span: u32,
    trees: Vec<TokenTree>,
    streams: Vec<TokenStream>,
}

impl Frame {
    fn new(delimiter: Delimiter, span: u32) -> Self {
        Frame {
            delimiter,
            span,
            // Most groups the engine writes hold a handful of trees: one allocation.
            trees: Vec::with_capacity(16),
            streams: Vec::new(),
        }
    }

    fn flush(&mut self) {
        if !self.trees.is_empty() {
            self.streams.push(self.trees.drain(..).collect());
        }
    }

    fn finish(mut self) -> TokenStream {
        if self.streams.is_empty() {
            return self.trees.into_iter().collect();
        }
        self.flush();
        self.streams.into_iter().collect()
    }
}

fn delimiter_of(byte: u8) -> Result<Delimiter, String> {
    Ok(match byte {
        0 => Delimiter::Parenthesis,
        1 => Delimiter::Brace,
        2 => Delimiter::Bracket,
        3 => Delimiter::None,
        _ => return Err("bad delimiter".to_string()),
    })
}

/// The little-endian `u32` at `at` of the answer. Read several times per record of the
/// answer, inside a loop too large for the compiler to inline it on its own.
#[inline(always)]
fn le32(b: &[u8], at: usize) -> u32 {
    u32::from_le_bytes([b[at], b[at + 1], b[at + 2], b[at + 3]])
}

/// The text of `u32` length and bytes at `at` in the answer, and where the next record starts.
fn text_at(b: &[u8], at: usize) -> Result<(&str, usize), String> {
    let len = le32(b, at) as usize;
    let start = at + 4;
    if start > b.len() || len > b.len() - start {
        return Err("truncated answer".to_string());
    }
    match std::str::from_utf8(&b[start..start + len]) {
        Ok(text) => Ok((text, start + len)),
        Err(_) => Err("text that is not UTF-8".to_string()),
    }
}
