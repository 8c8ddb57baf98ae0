//! The macro as an editor runs it: the toolchain's `rust-analyzer-proc-macro-srv` loads the
//! built macro and expands the cases of `src/expand/testdata` (a normal expansion, a half-typed
//! signature, return type or generic argument, a body that does not parse, bad arguments),
//! spoken to in its JSON-lines protocol with token ids as spans. Every user token of the item
//! must come back with its own id, and the answer's tokens must be the expansion the compiler
//! gets (the case's `.expanded` file, which the engine's golden tests hold to).
//! Skipped, with a message, where the server is missing or speaks another version.

use std::io::{BufRead, BufReader, Write};
use std::path::{Path, PathBuf};
use std::process::{Child, ChildStdin, ChildStdout, Command, Stdio};

use serde_json::{json, Value};

/// The span id of the call site; user tokens get ids from 1 on.
const CALL_SITE: u32 = 0;

/// The protocol versions whose token encoding this client writes (extended leaf data).
const VERSIONS: [u64; 2] = [5, 6];

const CASES: [&str; 7] = [
    "reemit/plain.rs",
    "block/param_fields.rs",
    "reemit/half_signature.rs",
    "reemit/half_return_type.rs",
    "reemit/half_generic.rs",
    "reemit/syntax_error_body.rs",
    "reemit/bad_arguments.rs",
];

// ---- a token tree, lexed from the test data ----

#[derive(Clone, Debug)]
enum Tree {
    Group(char, Vec<Tree>, u32, u32),
    Ident(String, u32),
    Punct(char, bool, u32),
    Literal(String, u32),
}

/// A small lexer for the test data: identifiers, literals, punctuation and groups, each token
/// numbered from `*next`. Comments are skipped.
fn lex(text: &str, next: &mut u32) -> Vec<Tree> {
    let chars: Vec<char> = text.chars().collect();
    let mut stack: Vec<(char, Vec<Tree>, u32)> = vec![(' ', Vec::new(), 0)];
    let mut i = 0;
    let mut id = || {
        *next += 1;
        *next
    };
    while i < chars.len() {
        let c = chars[i];
        if c.is_whitespace() {
            i += 1;
        } else if c == '/' && chars.get(i + 1) == Some(&'/') {
            while i < chars.len() && chars[i] != '\n' {
                i += 1;
            }
        } else if "([{".contains(c) {
            stack.push((c, Vec::new(), id()));
            i += 1;
        } else if ")]}".contains(c) {
            let (open, trees, open_id) = stack.pop().expect("balanced");
            let close = id();
            stack
                .last_mut()
                .unwrap()
                .1
                .push(Tree::Group(open, trees, open_id, close));
            i += 1;
        } else if c == '"' {
            let start = i;
            i += 1;
            while chars[i] != '"' {
                i += if chars[i] == '\\' { 2 } else { 1 };
            }
            i += 1;
            let lit = chars[start..i].iter().collect();
            stack.last_mut().unwrap().1.push(Tree::Literal(lit, id()));
        } else if c.is_alphanumeric() || c == '_' {
            let start = i;
            while i < chars.len() && (chars[i].is_alphanumeric() || chars[i] == '_') {
                i += 1;
            }
            let word: String = chars[start..i].iter().collect();
            let tree = if c.is_ascii_digit() {
                Tree::Literal(word, id())
            } else {
                Tree::Ident(word, id())
            };
            stack.last_mut().unwrap().1.push(tree);
        } else {
            let joint = chars
                .get(i + 1)
                .is_some_and(|n| "=<>!~+-*/%^&|@.,;:#$?'".contains(*n));
            stack
                .last_mut()
                .unwrap()
                .1
                .push(Tree::Punct(c, joint, id()));
            i += 1;
        }
    }
    assert_eq!(stack.len(), 1, "unbalanced test data");
    stack.pop().unwrap().1
}

/// The tokens as text, one per leaf and delimiter (spacing aside).
fn texts(trees: &[Tree], out: &mut Vec<String>) {
    for t in trees {
        match t {
            Tree::Group(open, inner, ..) => {
                let close = match open {
                    '(' => ')',
                    '[' => ']',
                    '{' => '}',
                    _ => ' ',
                };
                if *open != ' ' {
                    out.push(open.to_string());
                }
                texts(inner, out);
                if close != ' ' {
                    out.push(close.to_string());
                }
            }
            Tree::Ident(s, _) | Tree::Literal(s, _) => out.push(s.clone()),
            Tree::Punct(c, ..) => out.push(c.to_string()),
        }
    }
}

/// Every tree's text (a group's: its opening delimiter) and the span ids it carries (a
/// group's: its opening and closing ones), in order.
fn ids(trees: &[Tree], out: &mut Vec<(String, [u32; 2])>) {
    for t in trees {
        match t {
            Tree::Group(open, inner, o, c) => {
                out.push((open.to_string(), [*o, *c]));
                ids(inner, out);
            }
            Tree::Ident(s, id) | Tree::Literal(s, id) => out.push((s.clone(), [*id, *id])),
            Tree::Punct(c, _, id) => out.push((c.to_string(), [*id, *id])),
        }
    }
}

// ---- the protocol's flat trees ----

/// `trees` in the protocol's flat form, as the root's contents (an invisible group).
fn flatten(trees: &[Tree]) -> Value {
    let mut subtree: Vec<u32> = Vec::new();
    let mut literal: Vec<u32> = Vec::new();
    let mut punct: Vec<u32> = Vec::new();
    let mut ident: Vec<u32> = Vec::new();
    let mut token_tree: Vec<u32> = Vec::new();
    let mut text: Vec<String> = Vec::new();
    // Breadth first: a group's index is given when it is queued.
    let mut queue: std::collections::VecDeque<(usize, &[Tree])> = Default::default();
    subtree.extend([CALL_SITE, CALL_SITE, 0, 0, 0]);
    queue.push_back((0, trees));
    while let Some((index, children)) = queue.pop_front() {
        let first = token_tree.len() as u32;
        subtree[index * 5 + 3] = first;
        subtree[index * 5 + 4] = first + children.len() as u32;
        for child in children {
            let entry = match child {
                Tree::Group(open, inner, o, c) => {
                    let kind = match open {
                        '(' => 1,
                        '{' => 2,
                        '[' => 3,
                        _ => 0,
                    };
                    let at = subtree.len() / 5;
                    subtree.extend([*o, *c, kind, 0, 0]);
                    queue.push_back((at, inner));
                    (at as u32) << 2
                }
                Tree::Literal(s, id) => {
                    let at = literal.len() as u32 / 4;
                    // A string (kind 5) by its contents; a number (kind 3) by its digits and
                    // its suffix.
                    let (kind, symbol, suffix) = match s.strip_prefix('"') {
                        Some(inner) => (5, inner.trim_end_matches('"').to_string(), None),
                        None => {
                            let digits = s.find(|c: char| !c.is_ascii_digit()).unwrap_or(s.len());
                            let suffix = (digits < s.len()).then(|| s[digits..].to_string());
                            (3, s[..digits].to_string(), suffix)
                        }
                    };
                    text.push(symbol);
                    let symbol = text.len() as u32 - 1;
                    let suffix = suffix.map_or(u32::MAX, |x| {
                        text.push(x);
                        text.len() as u32 - 1
                    });
                    literal.extend([*id, symbol, kind, suffix]);
                    at << 2 | 1
                }
                Tree::Punct(ch, joint, id) => {
                    let at = punct.len() as u32 / 3;
                    punct.extend([*id, *ch as u32, u32::from(*joint)]);
                    at << 2 | 2
                }
                Tree::Ident(s, id) => {
                    let at = ident.len() as u32 / 3;
                    text.push(s.clone());
                    ident.extend([*id, text.len() as u32 - 1, 0]);
                    at << 2 | 3
                }
            };
            token_tree.push(entry);
        }
    }
    json!({
        "subtree": subtree,
        "literal": literal,
        "punct": punct,
        "ident": ident,
        "token_tree": token_tree,
        "text": text,
    })
}

fn u32s(v: &Value, key: &str) -> Vec<u32> {
    v[key]
        .as_array()
        .unwrap_or_else(|| panic!("no `{key}` in {v}"))
        .iter()
        .map(|n| n.as_u64().expect("a number") as u32)
        .collect()
}

/// A flat tree as the server writes it.
struct Flat {
    subtree: Vec<u32>,
    literal: Vec<u32>,
    punct: Vec<u32>,
    ident: Vec<u32>,
    token_tree: Vec<u32>,
    text: Vec<String>,
}

impl Flat {
    /// The contents of subtree `index` as trees.
    fn group(&self, index: usize) -> Vec<Tree> {
        let s = &self.subtree[index * 5..index * 5 + 5];
        let mut out = Vec::new();
        for &entry in &self.token_tree[s[3] as usize..s[4] as usize] {
            let at = (entry >> 2) as usize;
            out.push(match entry & 3 {
                0 => {
                    let g = &self.subtree[at * 5..at * 5 + 5];
                    let open = [' ', '(', '{', '['][g[2] as usize];
                    Tree::Group(open, self.group(at), g[0], g[1])
                }
                1 => {
                    let l = &self.literal[at * 4..at * 4 + 4];
                    let mut s = self.text[l[1] as usize].clone();
                    // A string literal's kind (5) gives its text without the quotes.
                    if l[2] == 5 {
                        s = format!("\"{s}\"");
                    }
                    if l[3] != u32::MAX {
                        s.push_str(&self.text[l[3] as usize]);
                    }
                    Tree::Literal(s, l[0])
                }
                2 => {
                    let p = &self.punct[at * 3..at * 3 + 3];
                    Tree::Punct(char::from_u32(p[1]).unwrap(), p[2] == 1, p[0])
                }
                _ => {
                    let i = &self.ident[at * 3..at * 3 + 3];
                    let raw = if i[2] == 1 { "r#" } else { "" };
                    Tree::Ident(format!("{raw}{}", self.text[i[1] as usize]), i[0])
                }
            });
        }
        out
    }
}

/// The answer's flat tree back as trees.
fn unflatten(v: &Value) -> Vec<Tree> {
    let flat = Flat {
        subtree: u32s(v, "subtree"),
        literal: u32s(v, "literal"),
        punct: u32s(v, "punct"),
        ident: u32s(v, "ident"),
        token_tree: u32s(v, "token_tree"),
        text: v["text"]
            .as_array()
            .expect("text")
            .iter()
            .map(|s| s.as_str().expect("a string").to_string())
            .collect(),
    };
    flat.group(0)
}

// ---- the server ----

struct Server {
    child: Child,
    input: ChildStdin,
    output: BufReader<ChildStdout>,
}

impl Server {
    fn start(path: &Path) -> Option<Server> {
        let mut child = Command::new(path)
            .env("RUST_ANALYZER_INTERNALS_DO_NOT_USE", "this is unstable")
            .stdin(Stdio::piped())
            .stdout(Stdio::piped())
            .stderr(Stdio::inherit())
            .spawn()
            .ok()?;
        let input = child.stdin.take()?;
        let output = BufReader::new(child.stdout.take()?);
        Some(Server {
            child,
            input,
            output,
        })
    }

    fn ask(&mut self, request: Value) -> Value {
        writeln!(self.input, "{request}").expect("the server takes the request");
        self.input.flush().unwrap();
        let mut line = String::new();
        self.output
            .read_line(&mut line)
            .expect("the server answers");
        serde_json::from_str(&line).unwrap_or_else(|e| panic!("not JSON ({e}): {line}"))
    }
}

impl Drop for Server {
    fn drop(&mut self) {
        let _ = self.child.kill();
        let _ = self.child.wait();
    }
}

fn server_path() -> Option<PathBuf> {
    let out = Command::new(std::env::var("RUSTC").unwrap_or_else(|_| "rustc".into()))
        .args(["--print", "sysroot"])
        .output()
        .ok()?;
    let sysroot = String::from_utf8(out.stdout).ok()?;
    let path = Path::new(sysroot.trim()).join("libexec/rust-analyzer-proc-macro-srv");
    path.is_file().then_some(path)
}

/// The macro's library, built beside this test (the newest, should there be several).
fn macro_library() -> PathBuf {
    let exe = std::env::current_exe().unwrap();
    let deps = exe.parent().unwrap();
    let mut found: Vec<(std::time::SystemTime, PathBuf)> = std::fs::read_dir(deps)
        .unwrap()
        .filter_map(|e| e.ok())
        .map(|e| e.path())
        .filter(|p| {
            let name = p.file_name().unwrap().to_string_lossy();
            name.starts_with("libquorvel_macros-")
                && (name.ends_with(".so") || name.ends_with(".dylib"))
        })
        .filter_map(|p| Some((p.metadata().ok()?.modified().ok()?, p)))
        .collect();
    found.sort();
    found
        .pop()
        .expect("the macro library is built beside the test")
        .1
}

/// The case's attribute arguments and item, split as the expansion tests split them.
fn split_case(trees: Vec<Tree>) -> (Vec<Tree>, Vec<Tree>) {
    for (i, t) in trees.iter().enumerate() {
        let Tree::Group('[', inner, ..) = t else {
            continue;
        };
        if !matches!(inner.first(), Some(Tree::Ident(name, _)) if name == "instrument") {
            continue;
        }
        let attr = match inner.get(1) {
            Some(Tree::Group('(', args, ..)) => args.clone(),
            _ => Vec::new(),
        };
        return (attr, trees[i + 1..].to_vec());
    }
    panic!("no #[instrument] in the case");
}

#[test]
fn the_editors_macro_server_gets_every_user_token_back_with_its_own_span() {
    let Some(path) = server_path() else {
        eprintln!("skipped: the toolchain has no libexec/rust-analyzer-proc-macro-srv");
        return;
    };
    let Some(mut server) = Server::start(&path) else {
        eprintln!("skipped: {} does not start", path.display());
        return;
    };
    let version = server.ask(json!({"ApiVersionCheck": {}}))["ApiVersionCheck"]
        .as_u64()
        .unwrap_or(0);
    if !VERSIONS.contains(&version) {
        eprintln!(
            "skipped: the macro server speaks protocol version {version}, this client {VERSIONS:?}"
        );
        return;
    }
    let library = macro_library();
    let listed = server.ask(json!({"ListMacros": {"dylib_path": library}}));
    assert_eq!(
        listed,
        json!({"ListMacros": {"Ok": [["instrument", "Attr"]]}}),
        "the server lists the macro"
    );

    let testdata = Path::new(env!("CARGO_MANIFEST_DIR")).join("../src/expand/testdata");
    for case in CASES {
        let source = std::fs::read_to_string(testdata.join(case)).unwrap();
        let mut next = 0;
        let (attr, item) = split_case(lex(&source, &mut next));
        let request = json!({"ExpandMacro": {
            "lib": library,
            "env": [],
            "current_dir": null,
            "macro_body": flatten(&item),
            "macro_name": "instrument",
            "attributes": flatten(&attr),
            "has_global_spans": {"def_site": CALL_SITE, "call_site": CALL_SITE, "mixed_site": CALL_SITE},
        }});
        let answer = server.ask(request);
        let tree = &answer["ExpandMacro"]["Ok"];
        assert!(tree.is_object(), "{case}: the server answers: {answer}");
        let out = unflatten(tree);

        // Every token of the item comes back with its own span, its text unchanged. A group
        // keeps its own spans, though the macro interface can give both delimiters only one
        // of them (this server gives the closing one for the whole group).
        let mut given = Vec::new();
        ids(&item, &mut given);
        let mut got = Vec::new();
        ids(&out, &mut got);
        for (text, spans) in &given {
            let back = got
                .iter()
                .any(|(t, s)| t == text && s.iter().all(|id| spans.contains(id)));
            assert!(
                back,
                "{case}: `{text}` (spans {spans:?}) did not come back with its own span"
            );
        }

        // The tokens are those the compiler gets: the case's expected expansion.
        let expected_text =
            std::fs::read_to_string(testdata.join(case).with_extension("expanded")).unwrap();
        let mut expected = Vec::new();
        texts(&lex(&expected_text, &mut 0), &mut expected);
        let mut answered = Vec::new();
        texts(&out, &mut answered);
        assert_eq!(answered, expected, "{case}");
    }
}
