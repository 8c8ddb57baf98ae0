#include "syntax/literal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/lexer.h"

namespace qv {
namespace {

using namespace std::string_literals;

TEST(Literal, Classify) {
  struct Case {
    const char* text;
    LiteralKind kind;
  };
  const Case cases[] = {
      {"\"a\"", LiteralKind::Str},
      {"\"a\"sfx", LiteralKind::Str},
      {"r\"a\"", LiteralKind::RawStr},
      {"r##\"a\"#\"##x", LiteralKind::RawStr},
      {"b\"a\"", LiteralKind::ByteStr},
      {"br#\"a\"#", LiteralKind::RawByteStr},
      {"c\"a\"", LiteralKind::CStr},
      {"cr\"a\"", LiteralKind::RawCStr},
      {"'a'", LiteralKind::Char},
      {"'\\''", LiteralKind::Char},
      {"'\"'", LiteralKind::Char},
      {"b'a'u8", LiteralKind::Byte},
      {"0", LiteralKind::Int},
      {"1_000usize", LiteralKind::Int},
      {"0xffu8", LiteralKind::Int},
      {"0x1f32", LiteralKind::Int},  // all hex digits: no float suffix
      {"0b1010_i64", LiteralKind::Int},
      {"1.0", LiteralKind::Float},
      {"2.", LiteralKind::Float},
      {"1e10", LiteralKind::Float},
      {"1.5E-3f64", LiteralKind::Float},
      {"1f32", LiteralKind::Float},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_literal(c.text), c.kind) << c.text;
}

// The last three cases fail for different reasons: a char kind, a number that split_quoted
// refuses, and an identifier that is no literal token.
TEST(Literal, IsStringLiteral) {
  EXPECT_TRUE(is_string_literal(TokenTree::literal("\"x\"")));
  EXPECT_TRUE(is_string_literal(TokenTree::literal("r#\"x\"#")));
  EXPECT_TRUE(is_string_literal(TokenTree::literal("\"x\"suffix")));
  EXPECT_FALSE(is_string_literal(TokenTree::literal("b\"x\"")));
  EXPECT_FALSE(is_string_literal(TokenTree::literal("c\"x\"")));
  EXPECT_FALSE(is_string_literal(TokenTree::literal("'x'")));
  EXPECT_FALSE(is_string_literal(TokenTree::literal("1")));
  EXPECT_FALSE(is_string_literal(TokenTree::ident("x")));
}

TEST(Literal, StringValues) {
  struct Case {
    const char* text;
    // A std::string rather than a C string, because some values hold a NUL in the middle; the `s`
    // suffix on those rows keeps the bytes after it.
    std::string value;
  };
  const Case cases[] = {
      {"\"\"", ""},
      {"\"plain\"", "plain"},
      {"\"a\\nb\\rc\\td\\\\e\\0f\\'g\\\"h\"", "a\nb\rc\td\\e\0f'g\"h"s},
      {"\"\\x41\\x7F\"", "A\x7f"},
      {"\"\\u{41}\\u{e9}\\u{1F600}\\u{10_FFFF}\"", "A\xc3\xa9\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
      {"\"one \\\n     two\"", "one two"},
      {"\"a\\\r\n  b\"", "ab"},
      {"\"crlf\r\nline\"", "crlf\nline"},
      {"\"ü\"suffix", "ü"},
      {"r\"\\n stays\"", "\\n stays"},
      {"r#\"say \"hi\"\"#", "say \"hi\""},
      {"r##\"a\"#b\"##", "a\"#b"},
      {"b\"\\xff\\x00z\"", "\xff\0z"s},
      {"br\"\\x\"", "\\x"},
      {"c\"\\xff\\u{e9}\"", "\xff\xc3\xa9"},
      {"cr\"c\"", "c"},
  };
  for (const Case& c : cases) {
    auto v = string_value(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(*v, c.value) << c.text;
  }
  // Not strings, or not well-formed ones.
  for (const char* bad : {"'a'", "1", "\"\\q\"", "\"\\x80\"", "\"\\u{D800}\"", "b\"\\u{41}\"",
                          "c\"\\0\"", "r#\"x\"", "\"open", "x"}) {
    // Failure comes at two stages: `"open` and `r#"x"` do not split, while `"\x80"` splits and is
    // then refused by unescape.
    EXPECT_FALSE(string_value(bad).has_value()) << bad;
  }
}

TEST(Literal, IntValues) {
  struct Case {
    const char* text;
    uint64_t value;
  };
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"1_000_000", 1000000},
      {"0x1F", 31},
      {"0xDead_Beef", 0xdeadbeef},
      {"0o777", 511},
      {"0b1010_1010", 170},
      {"7u8", 7},
      {"0xffi128", 255},
      {"0b1_usize", 1},
      {"18446744073709551615", UINT64_MAX},
      {"0xFFFF_FFFF_FFFF_FFFF", UINT64_MAX},
      {"0x8000000000000000", 1ull << 63},
  };
  for (const Case& c : cases) {
    auto v = int_value(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(*v, c.value) << c.text;
  }
  // Sixty-four ones fill the 64 bits exactly; the list below has the same text with one more
  // digit, which must overflow.
  EXPECT_EQ(int_value("0b" + std::string(64, '1')), UINT64_MAX);
  // Overflow, floats (a float suffix included) and non-integers.
  for (const std::string& bad : std::vector<std::string>{
           "18446744073709551616", "0x1_0000_0000_0000_0000", "99999999999999999999u128",
           "0b" + std::string(65, '1'), "1.0", "1e3", "1f32", "0x", "0b2", "'a'", "\"1\"", "x1"}) {
    // `0b2` gets as far as the digit loop and `0x` passes it with no digit seen, while `x1` is
    // refused for not starting with a digit.
    EXPECT_FALSE(int_value(bad).has_value()) << bad;
  }
}

TEST(Literal, ValuesOfEveryLexedLiteralAreDefined) {
  // The lexer only lets through literals whose values the functions here can compute.
  auto r =
      lex("\"a\\u{1F600}\\\n b\" r#\"x\"# b\"\\xff\" br\"y\" c\"z\" cr\"w\" 'c' b'\\n' 0x_ff_u8 "
          "1_000 1.5e3");
  ASSERT_TRUE(r.ok());
  for (const TokenTree& t : *r) {
    switch (classify_literal(t.text())) {
      case LiteralKind::Char:
      case LiteralKind::Byte:
        break;
      case LiteralKind::Int:
        EXPECT_TRUE(int_value(t.text()).has_value()) << t.text();
        break;
      case LiteralKind::Float:
        EXPECT_FALSE(int_value(t.text()).has_value()) << t.text();
        break;
      default:
        EXPECT_TRUE(string_value(t.text()).has_value()) << t.text();
    }
  }
}

}  // namespace
}  // namespace qv
