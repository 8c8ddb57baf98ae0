#include "lib/driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "syntax/lexer.h"
#include "syntax/parse_test_util.h"

namespace qv {
namespace {

using syntax::testing::LexOrDie;

// Descends into groups, so a name inside a body or an argument list counts too.
bool contains_ident(const TokenStream& s, std::string_view text) {
  for (const TokenTree& t : s)
    if (t.is_ident(text) || (t.is_group() && contains_ident(t.stream(), text))) return true;
  return false;
}

// Whether `out[from..]` are the trees of `item` themselves, in order: the item as it came.
void expect_item_kept(const TokenStream& out, size_t from, const TokenStream& item) {
  ASSERT_EQ(out.size(), from + item.size());
  for (size_t i = 0; i < item.size(); ++i) {
    EXPECT_EQ(out[from + i].origin(), item[i].origin()) << i;
    EXPECT_EQ(out[from + i].span(), item[i].span()) << i;
  }
}

TEST(Driver, AConstFnIsAnsweredWithTheFixedErrorOnTheCallSiteThenTheItemAsItCame) {
  const TokenStream item = LexOrDie("pub const fn f() -> u8 { 1 }");
  const TokenStream out = instrument({}, item);
  // `compile_error!("...");`: no path in front, parentheses, and the `;` that makes it an item.
  ASSERT_GE(out.size(), 4u);
  EXPECT_TRUE(out[3].is_punct(';'));
  EXPECT_TRUE(out[3].span().is_call_site());
  EXPECT_TRUE(out[0].is_ident("compile_error"));
  EXPECT_TRUE(out[1].is_punct('!'));
  EXPECT_EQ(out[1].spacing(), Spacing::Alone);
  ASSERT_TRUE(out[2].is_group(Delimiter::Parenthesis));
  ASSERT_EQ(out[2].stream().size(), 1u);
  EXPECT_EQ(
      out[2].stream()[0],
      TokenTree::string_literal("the `#[instrument]` attribute may not be used with `const fn`s"));
  for (const TokenTree* t : {&out[0], &out[1], &out[2], &out[2].stream()[0]}) {
    EXPECT_TRUE(t->span().is_call_site()) << t->to_string();
    EXPECT_EQ(t->origin(), kNoOrigin) << t->to_string();
  }
  expect_item_kept(out, 4, item);
}

// Every refusal: one error (`::core::compile_error! { .. }`, eight trees), then the item.
TEST(Driver, ARefusedExpansionKeepsTheItemUninstrumented) {
  struct Case {
    const char* attr;
    const char* item;
  } cases[] = {
      {"level = \"verbose\"", "fn f(x: u32) -> u32 { x }"},  // bad arguments
      {"name = \"a\", name = \"b\"", "async fn f() {}"},
      {"", "pub struct S;"},            // not a function
      {"", "fn work(&self) -> u32;"},   // a trait method without a body
      {"", "fn f(x: u32, y: ) { x }"},  // a signature half written
      {"", "fn f(v: Vec<) {}"},
      {"", "impl S { fn f() {} }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.attr) + " | " + c.item);
    TokenStream item = LexOrDie(c.item);
    TokenStream out = instrument(LexOrDie(c.attr), item);
    ASSERT_GE(out.size(), 8u);
    EXPECT_TRUE(out[5].is_ident("compile_error"));
    expect_item_kept(out, 8, item);
    EXPECT_FALSE(contains_ident(out, "__quorvel_attr_span"));
  }
}

TEST(Driver, AnItemThatIsNoFunctionGivesTheTolerantParsesError) {
  TokenStream item = LexOrDie("pub struct S;");
  TokenStream out = instrument({}, item);
  ASSERT_GE(out.size(), 8u);
  EXPECT_TRUE(out[2].is_ident("core"));
  EXPECT_EQ(out[0].span(), item[1].span());  // at `struct`, where a signature cannot go on
}

TEST(Driver, ABodyThatDoesNotParseIsStillInstrumentedAsWritten) {
  TokenStream item = LexOrDie("const fn f() -> u8 { let = ; 1 }");
  TokenStream out = instrument({}, item);
  // The tolerant path makes no `const` check: the function comes back, `const` and all.
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0].origin(), item[0].origin());
  EXPECT_TRUE(out[1].is_ident("fn"));
  // The body's tokens are the input trees themselves.
  const TokenTree& let = item[item.size() - 1].stream()[0];
  std::function<bool(const TokenStream&)> has_let = [&](const TokenStream& s) {
    for (const TokenTree& t : s)
      if (t.origin() == let.origin() || (t.is_group() && has_let(t.stream()))) return true;
    return false;
  };
  EXPECT_TRUE(has_let(out));
}

// Groups of `s`, at any depth, whose span is `span`.
size_t groups_spanned(const TokenStream& s, Span span) {
  size_t n = 0;
  for (const TokenTree& t : s) {
    if (!t.is_group()) continue;
    n += t.span() == span;
    n += groups_spanned(t.stream(), span);
  }
  return n;
}

// The block as written keeps the source braces' span, beside the function's own braces: the
// compiler then reads its tail in the user's edition and reports a missing value as without
// the attribute, at the return type.
TEST(Driver, TheBodyKeepsItsBracesSpan) {
  struct Case {
    const char* item;
    size_t spanned;
  } cases[] = {
      {"fn f(a: u8) -> u8 { let b = a; }", 2},
      {"fn f() -> u8 {}", 2},
      {"fn f() -> u8 { let = ; }", 2},  // the tolerant reading too
      {"fn f(a: u8) -> u8 { a }", 2},
      {"fn f() -> u8 { if c { 1 } else { 2 } }", 2},
      {"fn f() { g(); }", 2},
      {"fn f() {}", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    TokenStream item = LexOrDie(c.item);
    TokenStream out = instrument({}, item);
    EXPECT_EQ(groups_spanned(out, item[item.size() - 1].span()), c.spanned);
  }
}

}  // namespace
}  // namespace qv
