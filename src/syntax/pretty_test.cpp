/*
 * Checks the layout in two ways: chosen snippets are compared with the exact text expected, and
 * others are laid out, lexed again and compared with the tokens they started from. Exact strings
 * pin where lines break and spaces go; the round trip covers operators, literals and whole source
 * files, where only the tokens matter. Input comes in through LexOrDie, except for one stream
 * built by hand.
 */
#include "syntax/pretty.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "syntax/lexer.h"
#include "syntax/parse_test_util.h"

namespace qv::syntax {
namespace {

using testing::LexOrDie;

// Lexing the layout must give the same tokens, punctuation spacing included.
void expect_round_trip(std::string_view text) {
  TokenStream in = LexOrDie(text);
  std::string out = pretty(in);
  EXPECT_EQ(LexOrDie(out), in) << "layout:\n" << out;
}

TEST(Pretty, LinesEndAfterStatementsBracesAndAttributes) {
  EXPECT_EQ(pretty(LexOrDie("#[inline] pub fn f(a: u8, b: &mut [u8; 4]) -> Vec<u8> where T: Copy "
                            "{ let x = a.len(); if x > 0 { g(x)?; } else { return vec![]; } x }")),
            "#[inline]\n"
            "pub fn f(a: u8, b: &mut [u8; 4]) -> Vec<u8> where T: Copy {\n"
            "    let x = a.len();\n"
            "    if x > 0 {\n"
            "        g(x)?;\n"
            "    } else {\n"
            "        return vec![];\n"
            "    }\n"
            "    x\n"
            "}\n");
  // The first two bars enclose the closure's parameters and hug them, while the third is a binary
  // operator with a space on each side. Commas inside parentheses leave the line whole.
  EXPECT_EQ(pretty(LexOrDie("let f = move |x: u8, (a, b): P| x | a; g(|| 1, |&y| -> u8 { y })")),
            "let f = move |x: u8, (a, b): P| x | a;\ng(|| 1, |&y| -> u8 { y })\n");
  EXPECT_EQ(pretty(LexOrDie("{} ::quorvel::span!(target: module_path!(), \"f\",);")),
            "{}\n::quorvel::span!(target: module_path!(), \"f\",);\n");
}

TEST(Pretty, TypesReadAsFormattedRust) {
  EXPECT_EQ(pretty(LexOrDie("fn f(a: Vec<&str>, b: &HashMap<&'static str, *const u8>, "
                            "c: Box<[&mut u8]>, d: Option<&&T>) -> Option<&str> {}")),
            "fn f(a: Vec<&str>, b: &HashMap<&'static str, *const u8>, c: Box<[&mut u8]>, "
            "d: Option<&&T>) -> Option<&str> {}\n");
  EXPECT_EQ(pretty(LexOrDie("fn f<'a>(a: &'a [&'a str], b: &'a (u8, u8)) {}")),
            "fn f<'a>(a: &'a [&'a str], b: &'a (u8, u8)) {}\n");
  // The `<` of `x<&y` has no closing `>`, so only the tokens are compared here. A space put into
  // `<&` would turn the joint `<` into a lone one and fail the comparison.
  expect_round_trip("fn f(a: Vec<&str>, b: Option<*const u8>, c: A<&[u8]>, d: x<&y) {}");
}

TEST(Pretty, LexesBackToTheSameTokens) {
  // `a - -b` needs its inner space: written `--b`, the first minus would lex as joint.
  for (const char* text : {
           "a::<Vec<Vec<u8>>>::b(&&x, *p, -1, !t, x..=y, ..z, 0..10, 'a: loop { break 'a; })",
           "fn f<'a, T: 'a + ?Sized>(x: &'a T) -> impl Fn(u8) -> u8 + 'a { |v| v << 2 >> 1 }",
           "x = a - -b; y -= *c * *d; z = a && !b || c & &d; m!(=> == = < <= -> , ;);",
           "#![allow(unused)] #[doc = \"d\"] match x { A | B => {}, _ => (), } x.0.1; r#type",
           "let _ = (1.0, 1., b'a', \"s\\n\", r#\"raw\"#, 'c', 1u8);",
           "if let Some(x) = y && z {} else if w {} unsafe extern \"C\" fn g(...) {}",
       })
    expect_round_trip(text);
}

// Real code from the round-trip corpus of the parser.
TEST(Pretty, LexesTheParserCorpusBackToTheSameTokens) {
  for (const char* name : {"async_and_closures", "expressions", "items_and_attrs",
                           "let_chains_and_else", "raw_refs_and_consts", "statements"}) {
    std::string path =
        std::string(QUORVEL_SOURCE_DIR) + "/src/syntax/testdata/conformance/" + name + ".rs";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // A failed check is reported inside expect_round_trip, so the trace tells which corpus file it
    // came from.
    SCOPED_TRACE(name);
    expect_round_trip(text);
  }
}

TEST(Pretty, InvisibleGroupsShowTheirContents) {
  // Lexing the text again gives no invisible group, so strings are compared here, not streams.
  TokenStream s{TokenTree::ident("a"), TokenTree::punct('+'),
                TokenTree::group(Delimiter::None, LexOrDie("b * c"))};
  EXPECT_EQ(pretty(s), "a + b * c\n");
  EXPECT_EQ(pretty({}), "");
}

}  // namespace
}  // namespace qv::syntax
