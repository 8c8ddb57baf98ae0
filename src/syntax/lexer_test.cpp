/*
 * Runs `lex` over small Rust snippets and compares what comes back with expected trees, errors and
 * positions. The two tables carry most of the weight: accepted inputs are flattened by `dump` into
 * one readable line, and rejected ones are matched on message, line and column. The remaining
 * tests cover what that line cannot show: span ids, origins, the lex options, doc comments that
 * lex back to their text, nesting depth, and printing a stream and lexing it again. The last test
 * feeds cut-off and random text, where returning at all is most of the check.
 */
#include "syntax/lexer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>

#include "syntax/literal.h"

namespace qv {
namespace {

// One line per stream: identifiers as they are, literals in backticks, puncts as their char
// with no space after a joint one, groups as their delimiters.
std::string dump(const TokenStream& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const TokenTree& t = s[i];
    switch (t.kind()) {
      case TokenKind::Group: {
        // Both arrays are indexed by the numeric value of the delimiter, so their order must
        // follow that enumeration. The guillemets in the last slot stand for the one kind of group
        // that has no bracket of its own, which keeps it visible in the output.
        static const char* const kOpen[] = {"(", "{", "[", "«"};
        static const char* const kClose[] = {")", "}", "]", "»"};
        int d = static_cast<int>(t.delimiter());
        out += kOpen[d] + dump(t.stream()) + kClose[d];
        break;
      }
      case TokenKind::Literal:
        out += "`" + t.text() + "`";
        break;
      default:
        out += t.text();
    }
    // Spacing is part of what the cases check. In `a::b` the first `:` is joint and the second is
    // not, so the result is `a :: b`; in `::<T>` the second `:` is joint too, which gives `::< T
    // >`. A lifetime stays in one piece because its quote is a joint punct.
    if (i + 1 < s.size() && !(t.is_punct() && t.spacing() == Spacing::Joint)) out += ' ';
  }
  return out;
}

std::string lex_dump(std::string_view src) {
  auto r = lex(src);
  // Folding the error into the string lets an input that should lex but does not show its message
  // in the failed comparison, instead of dereferencing a result that is not there.
  if (!r) return "error: " + r.error().message;
  return dump(*r);
}

struct LexCase {
  const char* input;
  const char* expected;
};

const LexCase kCases[] = {
    // Identifiers, raw identifiers, non-ASCII, reserved prefixes.
    {"foo _ _x x1 r#match r#fn über 日本語 µs", "foo _ _x x1 r#match r#fn über 日本語 µs"},
    {"k#x f\"s\"", "k # x f `\"s\"`"},
    {"true false", "true false"},
    // Lifetimes and labels against char literals.
    {"'a 'static '_ 'r#b", "'a 'static '_ 'r#b"},
    {"&'a T <'a> 'l: loop", "& 'a T < 'a > 'l : loop"},
    {"'a' '\\n' '\\'' ' ' 'é' '\\u{1F600}' 'ab",
     "`'a'` `'\\n'` `'\\''` `' '` `'é'` `'\\u{1F600}'` 'ab"},
    // Integers.
    {"0 123 1_000 0x1F 0xff_u8 0o17 0b1010_1010 1u8 7i128 3usize 0_0",
     "`0` `123` `1_000` `0x1F` `0xff_u8` `0o17` `0b1010_1010` `1u8` `7i128` `3usize` `0_0`"},
    {"0x1e5 0x1E-3", "`0x1e5` `0x1E` - `3`"},
    // Floats, and the `.` that is not part of a number.
    {"1.0 1e10 1E+5 2.5e-3 1.5E-3f64 1f32 1_0.0_1 2.",
     "`1.0` `1e10` `1E+5` `2.5e-3` `1.5E-3f64` `1f32` `1_0.0_1` `2.`"},
    {"1..2 1..=2 0..", "`1` .. `2` `1` ..= `2` `0` .."},
    {"1.foo() 1.e5 x.0.1 t.0", "`1` . foo () `1` . e5 x . `0.1` t . `0`"},
    // Strings of every kind, with suffixes.
    {"\"\" \"a\\nb\" \"\\\"q\\\"\" \"\\u{1F600}\" \"multi\nline\"",
     "`\"\"` `\"a\\nb\"` `\"\\\"q\\\"\"` `\"\\u{1F600}\"` `\"multi\nline\"`"},
    {"r\"x\" r#\"a\"b\"# r##\"a\"#b\"## r\"\\\"",
     "`r\"x\"` `r#\"a\"b\"#` `r##\"a\"#b\"##` `r\"\\\"`"},
    {"b\"x\\xff\" br\"y\" br#\"z\"# b'a' b'\\x80' b'\\''",
     "`b\"x\\xff\"` `br\"y\"` `br#\"z\"#` `b'a'` `b'\\x80'` `b'\\''`"},
    {"c\"z\" cr\"w\" cr#\"v\"#", "`c\"z\"` `cr\"w\"` `cr#\"v\"#`"},
    {"\"x\"suffix 'c'u 1.0e3xyz r\"a\"b", "`\"x\"suffix` `'c'u` `1.0e3xyz` `r\"a\"b`"},
    {"\"a\\\n   b\"", "`\"a\\\n   b\"`"},
    // Punctuation: joint exactly when the next character starts another punct.
    {"a::b ::<T> a->b x=>y || &&", "a :: b ::< T > a -> b x => y || &&"},
    {"x+=1 a<<=b ..= ... &&&x !=", "x += `1` a <<= b ..= ... &&& x !="},
    {"a - -b a--b", "a - - b a -- b"},
    {"+() -[] #{} $x ~ ? @ ; , % ^", "+ () - [] # {} $ x ~ ? @ ; , % ^"},
    {"x+/*c*/y a+//c\nb +/// d", "x + y a + b + # [doc = `r\" d\"`]"},
    {"#[a] #![b]", "# [a] #! [b]"},
    // Comments and doc comments.
    {"/// hi", "# [doc = `r\" hi\"`]"},
    {"//! inner", "#! [doc = `r\" inner\"`]"},
    {"/** b */ /*! c */", "# [doc = `r\" b \"`] #! [doc = `r\" c \"`]"},
    {"///", "# [doc = `r\"\"`]"},
    {"/// say \"hi\"#", "# [doc = `r##\" say \"hi\"#\"##`]"},
    {"/// crlf\r\nx", "# [doc = `r\" crlf\"`] x"},
    {"//// plain\n/***/ /**/ // x\n/* a /* nested */ b */ y", "y"},
    {"/// a\nfn f() {}", "# [doc = `r\" a\"`] fn f () {}"},
    // Groups nest; whitespace of every kind separates.
    {"f(a, [b; 2], {c})", "f (a , [b ; `2`] , {c})"},
    {"a\t\r\n\v\fb\u2028c", "a b c"},
};

TEST(Lexer, Cases) {
  for (const LexCase& c : kCases) EXPECT_EQ(lex_dump(c.input), c.expected) << "input: " << c.input;
}

// Line and column are where the error starts, 1-based, with columns in code points: the backtick
// after `日本` and a space is at column 4, although it is the eighth byte.
struct ErrorCase {
  const char* input;
  const char* message;
  uint32_t line, column;
};

const ErrorCase kErrors[] = {
    {"x \"abc", "unterminated double quote string", 1, 3},
    {"x\n  b\"abc", "unterminated double quote byte string", 2, 3},
    {"c\"abc\\\"", "unterminated C string", 1, 1},
    {"r#\"abc\"", "unterminated raw string", 1, 1},
    {"r##x", "found invalid character; only `#` is allowed in raw string delimitation: x", 1, 4},
    {"'\\n", "unterminated character literal", 1, 1},
    {"'", "unterminated character literal", 1, 1},
    {"b'x", "unterminated byte constant", 1, 1},
    {"a /* b /* c */", "unterminated block comment", 1, 3},
    {"/** doc", "unterminated block doc-comment", 1, 1},
    {"x 'r#_", "`_` cannot be a raw lifetime", 1, 3},
    {"'r#self", "`self` cannot be a raw lifetime", 1, 1},
    {"fn f() )", "unexpected closing delimiter: `)`", 1, 8},
    {"(a]", "mismatched closing delimiter: `]`", 1, 3},
    {"fn f() {\n  (", "this file contains an unclosed delimiter", 2, 3},
    {"a \\ b", "unknown start of token: \\", 1, 3},
    {"日本 `", "unknown start of token: `", 1, 4},
    {"\xe2\x80\x9cx\xe2\x80\x9d", "unknown start of token: \xe2\x80\x9c", 1, 1},
    {"x\xc2\xa0y", "unknown start of token: \\u{a0}", 1, 2},
    {"\x01", "unknown start of token: \\u{1}", 1, 1},
    {"ok \xff", "invalid UTF-8 in source", 1, 4},
    {"\"ab\\q\"", "unknown character escape: `q`", 1, 4},
    {"\"\\u{110000}\"", "invalid unicode character escape", 1, 2},
    {"\"\\u{D800}\"", "invalid unicode character escape", 1, 2},
    {"\"\\u{1234567}\"", "overlong unicode escape", 1, 2},
    {"\"\\u{}\"", "empty unicode escape", 1, 2},
    {"\"\\u12\"", "incorrect unicode escape sequence", 1, 2},
    {"\"\\x8\"", "numeric character escape is too short", 1, 2},
    {"\"\\x8g\"", "invalid character in numeric character escape: `g`", 1, 5},
    {"\"\\x80\"", "out of range hex escape", 1, 2},
    {"\"a\rb\"", "bare CR not allowed in string, use \\r instead", 1, 3},
    {"r\"a\rb\"", "bare CR not allowed in raw string", 1, 4},
    {"'ab'", "character literal may only contain one codepoint", 1, 3},
    {"''", "empty character literal", 1, 1},
    {"'\t'", "character constant must be escaped: `\\t`", 1, 2},
    {"b'\xc3\xa9'", "non-ASCII character in byte literal", 1, 3},
    {"b\"\\u{41}\"", "unicode escape in byte string", 1, 3},
    {"br\"\xc3\xa9\"", "non-ASCII character in raw byte string literal", 1, 4},
    {"c\"a\\0\"", "null characters in C string literals are not supported", 1, 4},
    {"0x", "no valid digits found for number", 1, 1},
    {"0b_", "no valid digits found for number", 1, 1},
    {"0b102", "invalid digit for a base 2 literal", 1, 5},
    {"0o78", "invalid digit for a base 8 literal", 1, 4},
    {"1e", "expected at least one digit in exponent", 1, 2},
    {"1.0e+u8", "expected at least one digit in exponent", 1, 4},
    {"0x1.5", "hexadecimal float literal is not supported", 1, 1},
    {"'1a", "lifetimes cannot start with a number", 1, 1},
    {"r#self", "`self` cannot be a raw identifier", 1, 1},
    {"r#_", "`_` cannot be a raw identifier", 1, 1},
};

TEST(Lexer, Errors) {
  for (const ErrorCase& c : kErrors) {
    auto r = lex(c.input);
    // The streamed message is evaluated only when the assertion fails, which is when `r` does hold
    // a stream, so `dump(*r)` is valid there. A failure here also leaves the test, so later table
    // entries are not tried.
    ASSERT_FALSE(r.ok()) << "input: " << c.input << " gave " << dump(*r);
    EXPECT_EQ(r.error().message, c.message) << "input: " << c.input;
    EXPECT_EQ(r.error().start.line, c.line) << "input: " << c.input;
    EXPECT_EQ(r.error().start.column, c.column) << "input: " << c.input;
  }
}

// The limit is inclusive: 100000 levels pass, and the error points at the first delimiter beyond
// them, in column 100001. The accepted result is a temporary, so destroying it at that depth is
// exercised too. `dump` recurses once per group, so keep it out of the failure messages here.
TEST(Lexer, DeepNestingIsAnErrorNotAStackOverflow) {
  std::string ok = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_TRUE(lex(ok).ok());
  std::string deep = std::string(200000, '(') + std::string(200000, ')');
  auto r = lex(deep);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "delimiters nested too deeply (more than 100000 levels)");
  EXPECT_EQ(r.error().start.column, 100001u);
}

TEST(Lexer, UnclosedDelimiterSpansToEnd) {
  auto r = lex("{ ( x\n y");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().start.column, 3u);  // the innermost unclosed delimiter
  EXPECT_EQ(r.error().end.line, 2u);
  EXPECT_EQ(r.error().end.column, 3u);
}

TEST(Lexer, SpansNumberTreesInPreOrderAndRecordPositions) {
  // Trees: fn0 f1 (2: x3 :4 u85) {6: '7 a8 :9 loop10 {11} } é12
  auto r = lex("fn f(x: u8) {\n  'a: loop {}\n} é");
  ASSERT_TRUE(r.ok());
  const TokenStream& s = *r;
  ASSERT_EQ(s.size(), 5u);
  auto check = [](const TokenTree& t, uint32_t tree, uint32_t line, uint32_t column) {
    // `Span::of_tree` is given only a tree number, so this equality covers the identity of the
    // span and not its position. That is why line and column have their own checks below.
    EXPECT_EQ(t.span(), Span::of_tree(tree)) << t.to_string();
    EXPECT_EQ(t.span().line, line) << t.to_string();
    EXPECT_EQ(t.span().column, column) << t.to_string();
    EXPECT_EQ(t.origin(), tree) << t.to_string();
  };
  check(s[0], 0, 1, 1);
  check(s[1], 1, 1, 4);
  const TokenTree& params = s[2];
  // A group's own span takes the position of its opening delimiter, here column 5. Tree 2 has id 7
  // for the group as a whole, and the next two ids, 8 and 9, belong to its opening and closing
  // delimiters.
  check(params, 2, 1, 5);
  EXPECT_EQ(params.open_span().id, 8u);
  EXPECT_EQ(params.close_span().id, 9u);
  EXPECT_EQ(params.close_span().column, 11u);
  // The stream index restarts in each group while the tree number runs on: `u8` is at index 2 in
  // the parameters but is tree 5, after `x` (3) and `:` (4).
  check(params.stream()[2], 5, 1, 9);
  const TokenTree& body = s[3];
  check(body, 6, 1, 13);
  EXPECT_EQ(body.close_span().line, 3u);
  EXPECT_EQ(body.close_span().column, 1u);
  check(body.stream()[0], 7, 2, 3);  // '
  check(body.stream()[1], 8, 2, 4);  // a
  check(body.stream()[4], 11, 2, 12);
  // `é` is tree 12 though it is only the fifth tree at the top level, because everything inside
  // the two groups was numbered before it.
  check(s[4], 12, 3, 3);
}

TEST(Lexer, ColumnsCountCodePoints) {
  auto r = lex("\"日本語\" x /* ü */ y");
  ASSERT_TRUE(r.ok());
  // The quoted literal fills columns 1 to 5 and a space column 6. Counting bytes would put `x` at
  // column 13, since each of the three characters takes three bytes.
  EXPECT_EQ((*r)[1].span().column, 7u);
  EXPECT_EQ((*r)[2].span().column, 17u);
}

TEST(Lexer, DocCommentTokensAllPointAtTheComment) {
  auto r = lex("x\n  //! d");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->size(), 4u);
  const TokenTree& group = (*r)[3];
  const TokenStream& s = *r;
  for (const TokenTree* t : std::vector<const TokenTree*>{&s[1], &s[2], &group, &group.stream()[0],
                                                          &group.stream()[2]}) {
    EXPECT_EQ(t->span().line, 2u);
    EXPECT_EQ(t->span().column, 3u);
  }
  // Generated trees take numbers like written ones: `x` is 0, `#` 1, `!` 2, the group 3, `doc` 4,
  // `=` 5 and the literal 6.
  EXPECT_EQ(group.stream()[2].span(), Span::of_tree(6));
}

// The doc literal must lex again, as the compiler would lex it, to the comment's text.
TEST(Lexer, DocCommentsOfAnyContentBecomeLiteralsThatLexBack) {
  // Rust allows at most 255 hashes around a raw string. A quote followed by 255 hashes would need
  // 256 of them, so this content forces the escaped form, while the case with 254 hashes still
  // fits a raw string.
  const std::string quote_hashes = "\"" + std::string(255, '#');
  const std::string cases[] = {
      " plain",
      " say \"hi\"#",
      " a" + quote_hashes,
      " a\"" + std::string(254, '#') + " b",
      quote_hashes + "# \\ \t \xe6\x97\xa5",
  };
  for (const std::string& content : cases) {
    for (const std::string& source : {"///" + content + "\n", "/**" + content + "*/"}) {
      auto r = lex(source);
      ASSERT_TRUE(r.ok()) << source << ": " << r.error().message;
      // An outer doc comment lexes to `#` and a group, so index 1 is the group, and index 2 inside
      // it is the literal after `doc` and `=`.
      const TokenTree& literal = (*r)[1].stream()[2];
      auto again = lex(literal.text());
      ASSERT_TRUE(again.ok()) << literal.text() << ": " << again.error().message;
      ASSERT_EQ(again->size(), 1u);
      EXPECT_EQ(string_value(literal.text()), std::optional<std::string>(content)) << source;
    }
  }
  // Raw strings cannot hold a lone carriage return; the escaped form can.
  auto r = lex("/** a\rb */");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ((*r)[1].stream()[2].text(), "\" a\\rb \"");
}

TEST(Lexer, OptionsTurnOffOriginsAndFixTheSpan) {
  LexOptions no_origins;
  no_origins.origins = false;
  auto a = lex("a (b)", no_origins);
  ASSERT_TRUE(a.ok());
  EXPECT_EQ((*a)[0].origin(), kNoOrigin);
  EXPECT_EQ((*a)[1].stream()[0].origin(), kNoOrigin);
  // Turning origins off leaves the numbering of spans alone: `b` is still tree 2, with id 7.
  EXPECT_EQ((*a)[1].stream()[0].span().id, 7u);

  LexOptions fixed;
  fixed.origins = false;
  fixed.span = Span{42, 0, 0};
  auto b = lex("a [b {c}] /// d", fixed);
  ASSERT_TRUE(b.ok());
  std::vector<const TokenTree*> all;
  std::function<void(const TokenStream&)> walk = [&](const TokenStream& s) {
    for (const TokenTree& t : s) {
      all.push_back(&t);
      if (t.is_group()) {
        EXPECT_EQ(t.open_span().id, 42u);
        EXPECT_EQ(t.close_span().id, 42u);
        walk(t.stream());
      }
    }
  };
  walk(*b);
  // Ten trees: `a`, the bracket group, `b`, the brace group, `c`, then `#`, its group, `doc`, `=`
  // and the literal. The generated ones must carry the fixed span as well.
  EXPECT_EQ(all.size(), 10u);
  for (const TokenTree* t : all) EXPECT_EQ(t->span().id, 42u) << t->to_string();
}

// Trees of the same text share it, but each keeps its own span, position and origin; a fixed
// span with a position stays whole wherever the word appeared first (here inside a doc comment).
// An empty text, even one with no data behind it (an empty body's printing), lexes to nothing.
TEST(Lexer, EmptyTextsLexToNothing) {
  for (std::string_view text :
       {std::string_view(), std::string_view(""), std::string_view(" \n")}) {
    ErrorOr<TokenStream> t = lex(text);
    ASSERT_TRUE(t.ok()) << t.error().message;
    EXPECT_TRUE(t->empty());
  }
}

TEST(Lexer, RepeatedTextsKeepTheirOwnSpans) {
  auto r = lex("x 1 x\n  1 doc\n/// x\nx doc");
  ASSERT_TRUE(r.ok());
  const TokenStream& s = *r;
  ASSERT_EQ(s.size(), 9u);
  struct Want {
    size_t index;
    uint32_t tree, line, column;
  };
  for (const Want& w : {Want{0, 0, 1, 1}, Want{1, 1, 1, 3}, Want{2, 2, 1, 5}, Want{3, 3, 2, 3},
                        Want{4, 4, 2, 5}, Want{7, 10, 4, 1}, Want{8, 11, 4, 3}}) {
    const TokenTree& t = s[w.index];
    EXPECT_EQ(t.span(), Span::of_tree(w.tree)) << w.index;
    EXPECT_EQ(t.span().line, w.line) << w.index;
    EXPECT_EQ(t.span().column, w.column) << w.index;
    EXPECT_EQ(t.origin(), w.tree) << w.index;
  }
  EXPECT_EQ(s[2].text(), "x");
  EXPECT_EQ(s[3].text(), "1");
  EXPECT_TRUE(s[3].is_literal());
  EXPECT_EQ(s[6].stream()[0].span(), Span::of_tree(7));
  EXPECT_EQ(s[6].stream()[0].span().line, 3u);

  LexOptions fixed;
  // The id is 0 but the position is set, so this checks that the line and column of a fixed span
  // reach the trees along with the id.
  fixed.span = Span{0, 3, 4};
  // The two orders make `doc` appear first either inside the comment or as a written word.
  for (const char* source : {"/// doc\ndoc x doc", "doc x doc\n/// doc"}) {
    auto f = lex(source, fixed);
    ASSERT_TRUE(f.ok());
    ASSERT_EQ(f->size(), 5u);
    for (const TokenTree& t : *f) {
      if (t.is_group()) {
        EXPECT_TRUE(t.stream()[0].is_ident("doc")) << source;
        continue;
      }
      EXPECT_EQ(t.span().line, 3u) << source;
      EXPECT_EQ(t.span().column, 4u) << source;
    }
  }
}

// This only has to lex, not compile: `break 'outer`, for instance, names a label that nothing
// declares. It packs in forms whose spacing is easy to lose in printing, such as `2. +`, `(1,
// 2).0`, `0..=10`, nested angle brackets and a lifetime.
const char kSample[] = R"rust(
//! Crate docs.
use std::collections::HashMap;

/// Adds "things" with #tags.
#[inline]
pub(crate) fn add<'a, T: Into<u64> + 'a>(x: &'a [T], y: Option<&str>) -> Result<u64, E> {
    let mut total = 0u64;
    for (i, v) in x.iter().enumerate() {
        total += (*v).into() << 2 | i as u64;
        if total >= 0x_FF_u64 && !y.is_none() { break 'outer; }
    }
    let s = r##"raw "#string"##; let c = '\u{1F600}'; let b = b'\n';
    let f = 1.5e-3f64 + 2. + 1_000.0; let t = (1, 2).0; let r = 0..=10;
    /* block /* nested */ comment */
    match y { Some(s) if s.len() > 1 => Ok(total), _ => Err(E::new("bad\tinput\\")) }
}
)rust";

TEST(Lexer, PrintedStreamLexesBackToItself) {
  // Printing puts no space after a joint punct and one after everything else; lexing that
  // text again must give the same trees, spacing included.
  auto first = lex(kSample);
  ASSERT_TRUE(first.ok()) << first.error().message;
  auto again = lex(first->to_string());
  ASSERT_TRUE(again.ok()) << again.error().message;
  // Printing drops comments and changes the layout, so positions differ between the two streams
  // and cannot be part of this equality.
  EXPECT_EQ(*first, *again);
  EXPECT_EQ(dump(*first), dump(*again));
}

TEST(Lexer, NeverCrashesOnArbitraryInput) {
  // Only that it returns: the sanitizers catch what a crash would be.
  std::string sample = kSample;
  // Cutting the sample at each length ends the text inside strings, escapes, comments and open
  // groups. The view points into `sample`, which therefore has to stay alive and unchanged through
  // the loop.
  for (size_t n = 0; n <= sample.size(); ++n) (void)lex(std::string_view(sample).substr(0, n));
  // The fixed seed gives the same inputs on each run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  const std::string alphabet = "'\"\\/*#!r b c x 0 1 e . _ ( ) [ ] { } \n u { } : < > = -+";
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    size_t len = rng() % 24;
    for (size_t i = 0; i < len; ++i) {
      // About a quarter of the characters are arbitrary bytes, NUL and broken UTF-8 included; the
      // rest come from characters that open or continue tokens, to get past the first check more
      // often.
      s += rng() % 4 == 0 ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
    }
    auto r = lex(s);
    if (!r.ok()) {
      // Lines are 1-based, so a 0 here would mean an error that was returned without a position.
      EXPECT_GE(r.error().start.line, 1u) << s;
    }
  }
}

}  // namespace
}  // namespace qv
