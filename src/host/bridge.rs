//! The compiler boundary: moves token streams between `proc_macro` and the C++ engine.
//!
//! Input trees are walked once and written as records with their text beside them; every tree
//! is also kept in a table, so that the engine can hand an unchanged tree back by its number
//! and we re-emit the very tree we received, with its spans and hygiene. A function's body
//! first crosses as text, in one piece (`src/lib/text_body.h`). New tokens name their span by
//! number: the call site, an input tree's span, or an input group's opening or closing
//! delimiter. `src/host/wire.h` declares the format; the names here are its names, and the
//! tests at the end of this file check them against it.
//!
//! The build script compiles this file as a library of its own, optimised, which the macro
//! crate links; where that cannot be done, and for these tests, the macro crate compiles it as
//! a module.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::panic::{catch_unwind, AssertUnwindSafe};
use std::sync::OnceLock;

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

const _: () = assert!(std::mem::size_of::<Record>() == 12);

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

// The records' tags, `qv::wire::Tag` (`kGroupOf` is `GROUP_OF`).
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

// What `quorvel_expand` returns, `qv::wire::Status`.
const ANSWERED: i32 = 0;
const FAILED: i32 = 1;
const NEEDS_TREES: i32 = 2;

/// Runs one expansion. Whatever happens, the compiler gets tokens back: an engine failure
/// becomes a compile error followed by the item as it was written.
pub fn expand(attr: TokenStream, item: TokenStream) -> TokenStream {
    let mut inputs = Inputs::default();
    inputs.write_attr(attr);
    let top: Vec<TokenTree> = item.into_iter().collect();
    let called = if check_text_body() {
        both_ways(&mut inputs, &top)
    } else {
        text_first(&mut inputs, &top)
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

/// The usual way. A function's body is most of its tokens, and most expansions only wrap it:
/// it first crosses as one text, and the engine hands it back whole. Only when the engine must
/// see or rewrite its trees (it says so), or fails, is the item walked again, every tree.
fn text_first(inputs: &mut Inputs, top: &[TokenTree]) -> Called {
    match from_text(inputs, top) {
        Some(answer) => Called::Answer(answer),
        None => from_trees(inputs, top),
    }
}

/// The item with its body as the text of its contents: the engine's answer, or nothing when
/// there is no body (the last tree is not a brace group) or the engine did not answer. Anything
/// but an answer is settled by the walk of every tree, which is the reference.
fn from_text(inputs: &mut Inputs, top: &[TokenTree]) -> Option<Answer> {
    let body = match top.last() {
        Some(TokenTree::Group(g)) if g.delimiter() == Delimiter::Brace => g,
        _ => return None,
    };
    inputs.write_item(top, Some(body));
    match call_engine(&inputs.records, &inputs.text) {
        Called::Answer(answer) => Some(answer),
        Called::Failed(_) | Called::NeedsTrees => None,
    }
}

/// The item with every tree walked.
fn from_trees(inputs: &mut Inputs, top: &[TokenTree]) -> Called {
    inputs.write_item(top, None);
    call_engine(&inputs.records, &inputs.text)
}

/// The test mode: every body that crosses as text is expanded again from its trees, and the
/// two answers must be the same bytes.
fn both_ways(inputs: &mut Inputs, top: &[TokenTree]) -> Called {
    let text = from_text(inputs, top);
    match (text, from_trees(inputs, top)) {
        (Some(a), Called::Answer(b)) if a.bytes() != b.bytes() => Called::Failed(
            "the expansion from the body's text differs from the expansion from its trees"
                .to_string(),
        ),
        (_, trees) => trees,
    }
}

/// Whether `QUORVEL_CHECK_TEXT_BODY` is set (to anything) in the compiler's environment, which
/// asks for `both_ways`: read once per process.
fn check_text_body() -> bool {
    static CHECK: OnceLock<bool> = OnceLock::new();
    *CHECK.get_or_init(|| std::env::var_os("QUORVEL_CHECK_TEXT_BODY").is_some())
}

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
        ANSWERED => Called::Answer(answer),
        NEEDS_TREES => Called::NeedsTrees,
        FAILED if answer.bytes().is_empty() => Called::Failed("the engine failed".to_string()),
        FAILED => Called::Failed(String::from_utf8_lossy(answer.bytes()).into_owned()),
        other => Called::Failed(format!("the engine returned status {other}")),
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
    /// Where the item starts in `records`, `text` and `trees`: after the attribute's.
    item_start: (usize, usize, usize),
}

impl Inputs {
    /// Writes the attribute's stream, groups without recursion so that no nesting depth can
    /// overflow. A stream or group record holds its number of trees, patched in once known.
    /// This runs once per input token: one push per token.
    fn write_attr(&mut self, stream: TokenStream) {
        self.records.reserve(1 << 10);
        self.trees.reserve(1 << 10);
        self.text.reserve(1 << 13);
        self.records.push(record(STREAM, 0, 0, 0, 0));
        let mut count = 0;
        for tree in stream {
            count += 1;
            self.write_tree(tree);
        }
        self.records[0].x = count;
        self.item_start = (self.records.len(), self.text.len(), self.trees.len());
    }

    /// Writes the item from its top-level trees, in place of any item written before; `body`,
    /// the last of them, crosses as the text of its contents.
    fn write_item(&mut self, top: &[TokenTree], body: Option<&Group>) {
        let (records, text, trees) = self.item_start;
        self.records.truncate(records);
        self.text.truncate(text);
        self.trees.truncate(trees);
        self.item_roots.clear();
        self.records.push(record(STREAM, 0, 0, top.len() as u32, 0));
        let walked = top.len() - usize::from(body.is_some());
        for tree in &top[..walked] {
            self.item_roots.push(self.trees.len());
            self.write_tree(tree.clone());
        }
        let Some(body) = body else { return };
        self.item_roots.push(self.trees.len());
        let start = self.text.len();
        // The compiler prints the whole body in one call.
        self.text.push_str(&body.stream().to_string());
        let len = self.text.len() - start;
        let delimiter = delimiter_byte(body.delimiter());
        self.records
            .push(record(TEXT, delimiter, 0, start as u32, len as u32));
        self.trees.push(top[walked].clone());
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
                    record(GROUP, delimiter_byte(g.delimiter()), 0, 0, 0)
                }
                TokenTree::Ident(i) => self.text_record(IDENT, i),
                TokenTree::Punct(p) => {
                    record(PUNCT, p.as_char() as u8, spacing_byte(p.spacing()), 0, 0)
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

    /// The span that span id `id` names; an id past the input trees is the call site.
    fn span(&self, id: u32, call_site: Span) -> Span {
        let of = SpanOf::of_id(id);
        let tree = match of {
            SpanOf::CallSite => return call_site,
            SpanOf::Tree(tree) | SpanOf::Open(tree) | SpanOf::Close(tree) => tree,
        };
        match (self.trees.get(tree), of) {
            (None, _) => call_site,
            (Some(TokenTree::Group(g)), SpanOf::Open(_)) => g.span_open(),
            (Some(TokenTree::Group(g)), SpanOf::Close(_)) => g.span_close(),
            (Some(t), _) => t.span(),
        }
    }

    /// Rebuilds the engine's answer as a compiler token stream.
    fn build(&self, answer: &[u8]) -> Result<TokenStream, String> {
        let call_site = Span::call_site();
        let mut reader = Reader::new(answer);
        let mut stack = vec![Frame::new(Delimiter::None, 0)];
        loop {
            let piece = reader.next()?;
            let Some(frame) = stack.last_mut() else {
                unreachable!("the top frame is never popped here")
            };
            match piece {
                Piece::Ref(tree) => {
                    let Some(tree) = self.trees.get(tree as usize) else {
                        return Err("reference to an unknown tree".to_string());
                    };
                    frame.trees.push(tree.clone());
                }
                Piece::GroupOf {
                    delimiter,
                    span,
                    tree,
                } => {
                    // The very contents the compiler handed out, in a group of our own.
                    let Some(TokenTree::Group(source)) = self.trees.get(tree as usize) else {
                        return Err("group of a tree that is no group".to_string());
                    };
                    let mut g = Group::new(delimiter, source.stream());
                    g.set_span(self.span(span, call_site));
                    frame.trees.push(TokenTree::Group(g));
                }
                Piece::Group { delimiter, span } => stack.push(Frame::new(delimiter, span)),
                Piece::Ident { span, text } => {
                    let span = self.span(span, call_site);
                    let ident = match text.strip_prefix("r#") {
                        Some(raw) => Ident::new_raw(raw, span),
                        None => Ident::new(text, span),
                    };
                    frame.trees.push(TokenTree::Ident(ident));
                }
                Piece::Punct { ch, spacing, span } => {
                    let mut p = Punct::new(ch, spacing);
                    p.set_span(self.span(span, call_site));
                    frame.trees.push(TokenTree::Punct(p));
                }
                Piece::Literal { span, text } => {
                    let mut lit: Literal =
                        text.parse().map_err(|_| format!("not a literal: {text}"))?;
                    lit.set_span(self.span(span, call_site));
                    frame.trees.push(TokenTree::Literal(lit));
                }
                Piece::Source(text) => {
                    let stream: TokenStream = text
                        .parse()
                        .map_err(|_| format!("tokens that do not lex: {text}"))?;
                    frame.flush();
                    frame.streams.push(stream);
                }
                Piece::End => {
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
                        None if reader.is_done() => return Ok(stream),
                        None => return Err("trailing bytes".to_string()),
                    }
                }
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

/// What a span id names, as the engine numbers them (`qv::Span` in `src/host/tokens.h`): the
/// call site, or input tree `t`'s own span, or the opening or closing delimiter of input group
/// `t`. Every tree owns three ids, from 1 on.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
enum SpanOf {
    CallSite,
    Tree(usize),
    Open(usize),
    Close(usize),
}

impl SpanOf {
    #[inline(always)]
    fn of_id(id: u32) -> SpanOf {
        let Some(n) = id.checked_sub(1) else {
            return SpanOf::CallSite;
        };
        let tree = (n / 3) as usize;
        match n % 3 {
            0 => SpanOf::Tree(tree),
            1 => SpanOf::Open(tree),
            _ => SpanOf::Close(tree),
        }
    }
}

/// One record of the engine's answer, its text borrowed from the answer.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
enum Piece<'a> {
    /// Input tree `.0`, as it came.
    Ref(u32),
    /// A new group around the very contents of input group `tree`.
    GroupOf {
        delimiter: Delimiter,
        span: u32,
        tree: u32,
    },
    /// A new group, whose trees follow up to its `End`.
    Group {
        delimiter: Delimiter,
        span: u32,
    },
    Ident {
        span: u32,
        text: &'a str,
    },
    Punct {
        ch: char,
        spacing: Spacing,
        span: u32,
    },
    Literal {
        span: u32,
        text: &'a str,
    },
    /// Tokens for the compiler's lexer, all on the call site.
    Source(&'a str),
    /// The end of the innermost open group, or of the answer.
    End,
}

/// Reads the engine's answer record by record (`src/host/wire.h`, "Output"). An answer cut
/// short, or a record it cannot hold, is an error.
struct Reader<'a> {
    bytes: &'a [u8],
    at: usize,
}

impl<'a> Reader<'a> {
    fn new(bytes: &'a [u8]) -> Self {
        Reader { bytes, at: 0 }
    }

    fn is_done(&self) -> bool {
        self.at == self.bytes.len()
    }

    // Inlined by force, as its helpers: it runs once per record, in a loop too large for the
    // compiler to inline it on its own.
    #[inline(always)]
    fn next(&mut self) -> Result<Piece<'a>, String> {
        Ok(match self.u8()? {
            REF => Piece::Ref(self.u32()?),
            GROUP_OF => Piece::GroupOf {
                delimiter: delimiter_of(self.u8()?)?,
                span: self.u32()?,
                tree: self.u32()?,
            },
            GROUP => Piece::Group {
                delimiter: delimiter_of(self.u8()?)?,
                span: self.u32()?,
            },
            IDENT => Piece::Ident {
                span: self.u32()?,
                text: self.text()?,
            },
            PUNCT => Piece::Punct {
                ch: self.u8()? as char,
                spacing: spacing_of(self.u8()?),
                span: self.u32()?,
            },
            LITERAL => Piece::Literal {
                span: self.u32()?,
                text: self.text()?,
            },
            SOURCE => Piece::Source(self.text()?),
            END => Piece::End,
            _ => return Err("unknown record".to_string()),
        })
    }

    #[inline(always)]
    fn u8(&mut self) -> Result<u8, String> {
        let byte = *self.bytes.get(self.at).ok_or_else(truncated)?;
        self.at += 1;
        Ok(byte)
    }

    /// A little-endian `u32`.
    #[inline(always)]
    fn u32(&mut self) -> Result<u32, String> {
        let Some(&[a, b, c, d]) = self.bytes.get(self.at..self.at + 4) else {
            return Err(truncated());
        };
        self.at += 4;
        Ok(u32::from_le_bytes([a, b, c, d]))
    }

    /// A text: its `u32` length, then its bytes.
    #[inline(always)]
    fn text(&mut self) -> Result<&'a str, String> {
        let len = self.u32()? as usize;
        let bytes = self.bytes.get(self.at..).unwrap_or_default();
        let Some(text) = bytes.get(..len) else {
            return Err(truncated());
        };
        self.at += len;
        std::str::from_utf8(text).map_err(|_| "text that is not UTF-8".to_string())
    }
}

#[cold]
fn truncated() -> String {
    "truncated answer".to_string()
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

// Delimiters and spacings cross as the engine's `qv::Delimiter` and `qv::Spacing`, one byte.
fn delimiter_byte(delimiter: Delimiter) -> u8 {
    match delimiter {
        Delimiter::Parenthesis => 0,
        Delimiter::Brace => 1,
        Delimiter::Bracket => 2,
        Delimiter::None => 3,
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

fn spacing_byte(spacing: Spacing) -> u8 {
    match spacing {
        Spacing::Alone => 0,
        Spacing::Joint => 1,
    }
}

fn spacing_of(byte: u8) -> Spacing {
    if byte == 1 {
        Spacing::Joint
    } else {
        Spacing::Alone
    }
}

#[cfg(test)]
#[path = "bridge_test.rs"]
mod tests;
