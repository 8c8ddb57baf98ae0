//! The bridge's half of the format against the engine's: the declarations in `wire.h`, and
//! answers of the engine itself, read back the way `Inputs::build` reads them. (No
//! `proc_macro` value can be made outside a macro call: inputs are written here as records.)

use super::*;

/// The format's one declaration.
const WIRE_H: &str = include_str!("wire.h");

/// The lines of the C++ declaration that opens with `head` in wire.h, without comments.
fn declaration(head: &str) -> Vec<&'static str> {
    let start = WIRE_H
        .find(head)
        .unwrap_or_else(|| panic!("wire.h declares no `{head}`"));
    let body = &WIRE_H[start + head.len()..];
    let body = &body[..body.find("};").expect("a declaration ends with `};`")];
    body.lines()
        .map(|line| line.split("//").next().unwrap_or_default().trim())
        .filter(|line| !line.is_empty())
        .collect()
}

/// The `NAME = value` lines of a C++ enum, in order.
fn enumerators(head: &str) -> Vec<(String, i64)> {
    declaration(head)
        .iter()
        .map(|line| {
            let (name, value) = line
                .trim_end_matches(',')
                .split_once(" = ")
                .unwrap_or_else(|| panic!("not `NAME = value`: {line}"));
            let value = match value.strip_prefix("0x") {
                Some(hex) => i64::from_str_radix(hex, 16),
                None => value.parse(),
            };
            (name.to_string(), value.expect("a number"))
        })
        .collect()
}

fn named<T: Into<i64> + Copy>(pairs: &[(&str, T)]) -> Vec<(String, i64)> {
    pairs
        .iter()
        .map(|&(name, value)| (name.to_string(), value.into()))
        .collect()
}

#[test]
fn tags_and_statuses_are_the_ones_wire_h_declares() {
    let tags = [
        ("kRef", REF),
        ("kGroup", GROUP),
        ("kIdent", IDENT),
        ("kPunct", PUNCT),
        ("kLiteral", LITERAL),
        ("kSource", SOURCE),
        ("kStream", STREAM),
        ("kGroupOf", GROUP_OF),
        ("kText", TEXT),
        ("kEnd", END),
    ];
    assert_eq!(enumerators("enum Tag : uint8_t {"), named(&tags));
    let statuses = [
        ("kAnswered", ANSWERED),
        ("kFailed", FAILED),
        ("kNeedsTrees", NEEDS_TREES),
    ];
    assert_eq!(enumerators("enum Status : int32_t {"), named(&statuses));
}

#[test]
fn records_are_laid_out_as_wire_h_declares() {
    // wire.h's fields in order, at the offsets C gives them.
    let mut end = 0;
    let cpp: Vec<(&str, usize)> = declaration("struct Record {")
        .iter()
        .map(|line| {
            let (ty, name) = line
                .trim_end_matches(';')
                .split_once(' ')
                .unwrap_or_else(|| panic!("not `type name;`: {line}"));
            let size = match ty {
                "uint8_t" => 1,
                "uint32_t" => 4,
                _ => panic!("a field of a type this test does not know: {line}"),
            };
            let offset = end + (size - end % size) % size;
            end = offset + size;
            (name, offset)
        })
        .collect();
    let r = record(0, 0, 0, 0, 0);
    let base = std::ptr::addr_of!(r) as usize;
    let at = |field: usize| field - base;
    let rust = vec![
        ("tag", at(std::ptr::addr_of!(r.tag) as usize)),
        ("a", at(std::ptr::addr_of!(r.a) as usize)),
        ("b", at(std::ptr::addr_of!(r.b) as usize)),
        ("pad", at(std::ptr::addr_of!(r.pad) as usize)),
        ("x", at(std::ptr::addr_of!(r.x) as usize)),
        ("y", at(std::ptr::addr_of!(r.y) as usize)),
    ];
    assert_eq!(cpp, rust);
    let size = std::mem::size_of::<Record>();
    assert!(WIRE_H.contains(&format!("static_assert(sizeof(Record) == {size},")));
}

#[test]
fn delimiters_and_spacings_cross_as_the_bytes_wire_h_declares() {
    for d in [
        Delimiter::Parenthesis,
        Delimiter::Brace,
        Delimiter::Bracket,
        Delimiter::None,
    ] {
        let byte = delimiter_byte(d);
        assert!(
            WIRE_H.contains(&format!("Delimiter::{d:?}) == {byte}")),
            "{d:?}"
        );
        assert_eq!(delimiter_of(byte), Ok(d));
    }
    assert_eq!(delimiter_of(4), Err("bad delimiter".to_string()));
    for s in [Spacing::Alone, Spacing::Joint] {
        let byte = spacing_byte(s);
        assert!(
            WIRE_H.contains(&format!("Spacing::{s:?}) == {byte}")),
            "{s:?}"
        );
        assert_eq!(spacing_of(byte), s);
    }
}

// ---- inputs as the bridge writes them, and the engine's answers ----

enum Tree<'s> {
    Ident(&'s str),
    Literal(&'s str),
    Punct(char, Spacing),
    Group(Delimiter, Vec<Tree<'s>>),
}

/// Trees from tokens written between spaces: `(` `)`, `{` `}` and `[` `]` delimit groups, a
/// word of punctuation is one punctuation tree per character (`->`), a word that starts with
/// a digit or `"` is a literal.
fn trees<'s>(words: &mut std::str::SplitWhitespace<'s>, close: Option<&str>) -> Vec<Tree<'s>> {
    let mut out = Vec::new();
    while let Some(word) = words.next() {
        let delimiter = match word {
            "(" => Delimiter::Parenthesis,
            "{" => Delimiter::Brace,
            "[" => Delimiter::Bracket,
            ")" | "}" | "]" => {
                assert_eq!(Some(word), close, "unbalanced");
                return out;
            }
            _ if word.starts_with(|c: char| c.is_ascii_digit() || c == '"') => {
                out.push(Tree::Literal(word));
                continue;
            }
            _ if word.starts_with(|c: char| c.is_alphabetic() || c == '_') => {
                out.push(Tree::Ident(word));
                continue;
            }
            _ => {
                for (i, c) in word.char_indices() {
                    let last = i + c.len_utf8() == word.len();
                    out.push(Tree::Punct(
                        c,
                        if last { Spacing::Alone } else { Spacing::Joint },
                    ));
                }
                continue;
            }
        };
        let close = match delimiter {
            Delimiter::Parenthesis => ")",
            Delimiter::Brace => "}",
            _ => "]",
        };
        out.push(Tree::Group(delimiter, trees(words, Some(close))));
    }
    assert_eq!(close, None, "unclosed group");
    out
}

/// The records of an expansion as `Inputs` writes them, and what each tree is, by number.
#[derive(Default)]
struct Written {
    records: Vec<Record>,
    text: String,
    trees: Vec<String>,
}

impl Written {
    /// With `text_body`, the item's last tree, a brace group, crosses as text.
    fn new(attr: &str, item: &str, text_body: bool) -> Self {
        let mut w = Written::default();
        w.stream(&trees(&mut attr.split_whitespace(), None), false);
        w.stream(&trees(&mut item.split_whitespace(), None), text_body);
        w
    }

    fn stream(&mut self, trees: &[Tree], text_body: bool) {
        self.records
            .push(record(STREAM, 0, 0, trees.len() as u32, 0));
        for (i, tree) in trees.iter().enumerate() {
            match tree {
                Tree::Group(Delimiter::Brace, inner) if text_body && i + 1 == trees.len() => {
                    let start = self.text.len();
                    let contents = inner.iter().map(printed).collect::<Vec<_>>().join(" ");
                    self.text.push_str(&contents);
                    let len = contents.len() as u32;
                    let brace = delimiter_byte(Delimiter::Brace);
                    self.records.push(record(TEXT, brace, 0, start as u32, len));
                    self.trees.push("{".to_string());
                }
                _ => self.tree(tree),
            }
        }
    }

    fn tree(&mut self, tree: &Tree) {
        let (rec, name) = match tree {
            Tree::Ident(text) | Tree::Literal(text) => {
                let tag = if matches!(tree, Tree::Ident(_)) {
                    IDENT
                } else {
                    LITERAL
                };
                let start = self.text.len() as u32;
                self.text.push_str(text);
                (
                    record(tag, 0, 0, start, text.len() as u32),
                    text.to_string(),
                )
            }
            Tree::Punct(c, s) => (
                record(PUNCT, *c as u8, spacing_byte(*s), 0, 0),
                c.to_string(),
            ),
            Tree::Group(d, inner) => (
                record(GROUP, delimiter_byte(*d), 0, inner.len() as u32, 0),
                printed(tree)[..1].to_string(),
            ),
        };
        self.records.push(rec);
        self.trees.push(name);
        if let Tree::Group(_, inner) = tree {
            inner.iter().for_each(|t| self.tree(t));
        }
    }

    fn call(&self) -> Called {
        call_engine(&self.records, &self.text)
    }

    fn answer(&self) -> Answer {
        match self.call() {
            Called::Answer(answer) => answer,
            Called::Failed(message) => panic!("the engine failed: {message}"),
            Called::NeedsTrees => panic!("the engine asked for the trees"),
        }
    }
}

fn printed(tree: &Tree) -> String {
    match tree {
        Tree::Ident(text) | Tree::Literal(text) => text.to_string(),
        Tree::Punct(c, _) => c.to_string(),
        Tree::Group(d, inner) => {
            let (open, close) = match d {
                Delimiter::Parenthesis => ("(", ")"),
                Delimiter::Brace => ("{", "}"),
                Delimiter::Bracket => ("[", "]"),
                Delimiter::None => ("", ""),
            };
            let inner: Vec<String> = inner.iter().map(printed).collect();
            format!("{open} {} {close}", inner.join(" "))
        }
    }
}

/// Every record of an answer, up to the `End` of its top level, which must be its last byte.
fn read(answer: &[u8]) -> Result<Vec<Piece<'_>>, String> {
    let mut reader = Reader::new(answer);
    let mut pieces = Vec::new();
    let mut open = 1;
    while open > 0 {
        let piece = reader.next()?;
        match piece {
            Piece::Group { .. } => open += 1,
            Piece::End => open -= 1,
            _ => {}
        }
        pieces.push(piece);
    }
    if !reader.is_done() {
        return Err("trailing bytes".to_string());
    }
    Ok(pieces)
}

/// What every span of an answer names.
fn spans(pieces: &[Piece]) -> Vec<SpanOf> {
    pieces
        .iter()
        .filter_map(|piece| match *piece {
            Piece::GroupOf { span, .. }
            | Piece::Group { span, .. }
            | Piece::Ident { span, .. }
            | Piece::Punct { span, .. }
            | Piece::Literal { span, .. } => Some(SpanOf::of_id(span)),
            _ => None,
        })
        .collect()
}

#[test]
fn answers_name_trees_and_spans_as_the_bridge_numbers_them() {
    let cases = [
        ("", "fn f ( ) { }"),
        (
            "level = \"debug\" , ret",
            "pub fn f ( x : u8 ) -> u8 { x + 1 }",
        ),
        ("skip ( nope )", "fn f ( x : u8 ) { }"),
        ("", "fn f ( x : u32 , y : ) { x }"),
        ("", "struct S ;"),
    ];
    for (attr, item) in cases {
        let w = Written::new(attr, item, false);
        let answer = w.answer();
        let pieces = read(answer.bytes()).unwrap_or_else(|e| panic!("{item}: {e}"));
        for piece in &pieces {
            if let Piece::Ref(tree) | Piece::GroupOf { tree, .. } = *piece {
                assert!((tree as usize) < w.trees.len(), "{item}: {piece:?}");
            }
        }
        for of in spans(&pieces) {
            if let SpanOf::Tree(t) | SpanOf::Open(t) | SpanOf::Close(t) = of {
                assert!(t < w.trees.len(), "{item}: {of:?}");
            }
        }
    }
}

#[test]
fn an_error_points_at_the_tree_or_delimiter_it_names() {
    // `nope` is tree 2 (after `skip` and its parentheses): the error is at it.
    let w = Written::new("skip ( nope )", "fn f ( x : u8 ) { }", false);
    assert_eq!(w.trees[2], "nope");
    assert!(spans(&read(w.answer().bytes()).unwrap()).contains(&SpanOf::Tree(2)));
    // A parameter without a type: the error is at the closing parenthesis of tree 2.
    let w = Written::new("", "fn f ( x : u32 , y : ) { x }", false);
    assert_eq!(w.trees[2], "(");
    assert!(spans(&read(w.answer().bytes()).unwrap()).contains(&SpanOf::Close(2)));
}

#[test]
fn a_body_as_text_answers_as_its_trees_or_asks_for_them() {
    for item in [
        "fn f ( x : u8 ) -> u8 { x }",
        "async fn f ( ) -> u8 { 1 }",
        "fn f ( ) { let x = 1 ; }",
    ] {
        let text = Written::new("ret", item, true);
        let trees = Written::new("ret", item, false);
        assert_eq!(text.records.last().map(|r| r.tag), Some(TEXT));
        assert_eq!(text.answer().bytes(), trees.answer().bytes(), "{item}");
    }
    // The precise reading refuses a `const fn`: only its trees can tell.
    let item = "const fn f ( ) -> u8 { 1 }";
    assert!(matches!(
        Written::new("", item, true).call(),
        Called::NeedsTrees
    ));
    assert!(matches!(
        Written::new("", item, false).call(),
        Called::Answer(_)
    ));
}

#[test]
fn a_malformed_answer_is_an_error_not_a_panic() {
    let cases: [(&[u8], &str); 9] = [
        (&[], "truncated answer"),
        (&[99], "unknown record"),
        (&[REF, 1, 0], "truncated answer"),
        (&[GROUP, 9, 0, 0, 0, 0, END, END], "bad delimiter"),
        (&[IDENT, 0, 0, 0, 0, 2, 0, 0, 0, b'a'], "truncated answer"),
        (
            &[IDENT, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF, END],
            "text that is not UTF-8",
        ),
        (&[SOURCE, 0xFF, 0xFF, 0xFF, 0xFF, b'a'], "truncated answer"),
        (&[GROUP, 0, 0, 0, 0, 0, END], "truncated answer"),
        (&[END, END], "trailing bytes"),
    ];
    for (bytes, error) in cases {
        assert_eq!(read(bytes), Err(error.to_string()), "{bytes:?}");
    }
    let well_formed = [
        PUNCT, b'#', 1, 7, 0, 0, 0, GROUP, 2, 0, 0, 0, 0, SOURCE, 1, 0, 0, 0, b'a', END, END,
    ];
    assert_eq!(
        read(&well_formed),
        Ok(vec![
            Piece::Punct {
                ch: '#',
                spacing: Spacing::Joint,
                span: 7
            },
            Piece::Group {
                delimiter: Delimiter::Bracket,
                span: 0
            },
            Piece::Source("a"),
            Piece::End,
            Piece::End,
        ])
    );
}

#[test]
fn span_ids_name_the_call_site_or_one_of_three_parts_of_a_tree() {
    assert_eq!(SpanOf::of_id(0), SpanOf::CallSite);
    for tree in [0, 1, 2, 1 << 20] {
        let first = 1 + 3 * tree as u32;
        assert_eq!(SpanOf::of_id(first), SpanOf::Tree(tree));
        assert_eq!(SpanOf::of_id(first + 1), SpanOf::Open(tree));
        assert_eq!(SpanOf::of_id(first + 2), SpanOf::Close(tree));
    }
    assert_eq!(
        SpanOf::of_id(u32::MAX),
        SpanOf::Close((u32::MAX as usize - 1) / 3)
    );
}
