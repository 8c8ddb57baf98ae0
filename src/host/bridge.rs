//! The compiler boundary: moves token streams between `proc_macro` and the C++ engine.
//!
//! Input trees are walked once and written as records with their text beside them (see
//! `src/host/wire.h` for the format); every tree is also kept in a table, so that the engine can hand an unchanged tree
//! back by its number and we re-emit the very tree we received, with its spans and hygiene.
//! New tokens name their span by number: the call site, an input tree's span, or an input
//! group's opening or closing delimiter.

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
const END: u8 = 0xFF;

/// Runs one expansion. Whatever happens, the compiler gets tokens back: an engine failure
/// becomes a compile error followed by the item as it was written.
pub fn expand(attr: TokenStream, item: TokenStream) -> TokenStream {
    let mut inputs = Inputs::default();
    inputs.write(attr, false);
    inputs.write(item, true);

    let answer = match call_engine(&inputs.records, &inputs.text) {
        Ok(bytes) => catch_unwind(AssertUnwindSafe(|| inputs.build(&bytes)))
            .unwrap_or_else(|_| Err("the engine's answer could not be built".to_string())),
        Err(message) => Err(message),
    };
    match answer {
        Ok(stream) => stream,
        Err(message) => inputs.internal_error(&message),
    }
}

fn call_engine(records: &[Record], text: &str) -> Result<Vec<u8>, String> {
    let mut out: *mut u8 = std::ptr::null_mut();
    let mut out_len: usize = 0;
    // SAFETY: the engine reads the records and the text only during the call and hands back
    // a buffer of `out_len` bytes that stays valid until we give it to `quorvel_free`.
    let status = unsafe {
        quorvel_expand(
            records.as_ptr(),
            records.len(),
            text.as_ptr(),
            text.len(),
            &mut out,
            &mut out_len,
        )
    };
    let bytes = if out.is_null() {
        Vec::new()
    } else {
        // SAFETY: see above; the bytes are copied out before the buffer is released.
        let v = unsafe { std::slice::from_raw_parts(out, out_len) }.to_vec();
        unsafe { quorvel_free(out) };
        v
    };
    if status == 0 {
        Ok(bytes)
    } else if bytes.is_empty() {
        Err("the engine failed".to_string())
    } else {
        Err(String::from_utf8_lossy(&bytes).into_owned())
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
    /// Writes one stream, groups without recursion so that no nesting depth can overflow.
    /// A stream or group record holds its number of trees, patched in once known. This runs
    /// once per input token, in builds that are mostly unoptimised: one push per token.
    fn write(&mut self, stream: TokenStream, is_item: bool) {
        if self.records.capacity() == 0 {
            self.records.reserve(1 << 10);
            self.trees.reserve(1 << 10);
            self.text.reserve(1 << 13);
        }
        let mut stack = vec![(stream.into_iter(), self.records.len(), 0u32)];
        self.records.push(record(STREAM, 0, 0, 0, 0));
        while let Some(top) = stack.last_mut() {
            let Some(tree) = top.0.next() else {
                let (_, at, count) = stack.pop().expect("the stack is not empty");
                self.records[at].x = count;
                continue;
            };
            top.2 += 1;
            if is_item && stack.len() == 1 {
                self.item_roots.push(self.trees.len());
            }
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

    /// Appends a token's text to the text buffer, formatted in place (no String of its own).
    fn text_record(&mut self, tag: u8, token: &dyn std::fmt::Display) -> Record {
        use std::fmt::Write;
        let start = self.text.len();
        // Writing into a String cannot fail.
        let _ = write!(self.text, "{token}");
        record(tag, 0, 0, start as u32, (self.text.len() - start) as u32)
    }

    fn span(&self, id: u32) -> Span {
        if id == 0 {
            return Span::call_site();
        }
        let tree = ((id - 1) / 3) as usize;
        match (self.trees.get(tree), (id - 1) % 3) {
            (Some(TokenTree::Group(g)), 1) => g.span_open(),
            (Some(TokenTree::Group(g)), 2) => g.span_close(),
            (Some(t), _) => t.span(),
            (None, _) => Span::call_site(),
        }
    }

    /// Rebuilds the engine's answer as a compiler token stream.
    fn build(&self, bytes: &[u8]) -> Result<TokenStream, String> {
        let mut r = Reader { bytes, pos: 0 };
        let mut stack = vec![Frame::new(Delimiter::None, 0)];
        loop {
            let tag = r.u8()?;
            let frame = stack
                .last_mut()
                .expect("the top frame is never popped here");
            match tag {
                REF => {
                    let id = r.u32()? as usize;
                    let tree = self.trees.get(id).ok_or("reference to an unknown tree")?;
                    frame.trees.push(tree.clone());
                }
                GROUP_OF => {
                    let delimiter = delimiter_of(r.u8()?)?;
                    let span = self.span(r.u32()?);
                    let id = r.u32()? as usize;
                    // The very contents the compiler handed out, in a group of our own.
                    let Some(TokenTree::Group(source)) = self.trees.get(id) else {
                        return Err("group of a tree that is no group".to_string());
                    };
                    let mut g = Group::new(delimiter, source.stream());
                    g.set_span(span);
                    frame.trees.push(TokenTree::Group(g));
                }
                GROUP => {
                    let delimiter = delimiter_of(r.u8()?)?;
                    let span = r.u32()?;
                    stack.push(Frame::new(delimiter, span));
                }
                IDENT => {
                    let span = self.span(r.u32()?);
                    let text = r.str()?;
                    let ident = match text.strip_prefix("r#") {
                        Some(raw) => Ident::new_raw(raw, span),
                        None => Ident::new(text, span),
                    };
                    frame.trees.push(TokenTree::Ident(ident));
                }
                PUNCT => {
                    let ch = r.u8()? as char;
                    let spacing = if r.u8()? == 1 {
                        Spacing::Joint
                    } else {
                        Spacing::Alone
                    };
                    let mut p = Punct::new(ch, spacing);
                    p.set_span(self.span(r.u32()?));
                    frame.trees.push(TokenTree::Punct(p));
                }
                LITERAL => {
                    let span = self.span(r.u32()?);
                    let text = r.str()?;
                    let mut lit: Literal =
                        text.parse().map_err(|_| format!("not a literal: {text}"))?;
                    lit.set_span(span);
                    frame.trees.push(TokenTree::Literal(lit));
                }
                SOURCE => {
                    let text = r.str()?;
                    let stream: TokenStream = text
                        .parse()
                        .map_err(|_| format!("tokens that do not lex: {text}"))?;
                    frame.flush();
                    frame.streams.push(stream);
                }
                END => {
                    let done = stack.pop().expect("a frame is open");
                    let span = self.span(done.span);
                    let delimiter = done.delimiter;
                    let stream = done.finish();
                    match stack.last_mut() {
                        Some(parent) => {
                            let mut g = Group::new(delimiter, stream);
                            g.set_span(span);
                            parent.trees.push(TokenTree::Group(g));
                        }
                        None => {
                            return if r.pos == bytes.len() {
                                Ok(stream)
                            } else {
                                Err("trailing bytes".to_string())
                            };
                        }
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
            trees: Vec::new(),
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

struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
}

impl<'a> Reader<'a> {
    fn u8(&mut self) -> Result<u8, String> {
        let b = *self.bytes.get(self.pos).ok_or("truncated answer")?;
        self.pos += 1;
        Ok(b)
    }

    fn u32(&mut self) -> Result<u32, String> {
        let b = self
            .bytes
            .get(self.pos..self.pos + 4)
            .ok_or("truncated answer")?;
        self.pos += 4;
        Ok(u32::from_le_bytes([b[0], b[1], b[2], b[3]]))
    }

    fn str(&mut self) -> Result<&'a str, String> {
        let n = self.u32()? as usize;
        let b = self
            .bytes
            .get(self.pos..self.pos + n)
            .ok_or("truncated answer")?;
        self.pos += n;
        std::str::from_utf8(b).map_err(|_| "text that is not UTF-8".to_string())
    }
}
