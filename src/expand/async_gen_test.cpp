// Where the tokens of the async-trait rewrite point: the ones it writes on the call site,
// the user's own as the very input trees. The full expansions are golden cases in
// testdata/async_trait/.
#include <gtest/gtest.h>

#include <string>

#include "expand/async_info.h"
#include "syntax/lexer.h"
#include "syntax/parser.h"

namespace qv::expand {
namespace {

using syntax::NodeBox;

struct Expanded {
  TokenStream input;
  TokenStream output;
};

Expanded Expand(std::string_view text) {
  Expanded e;
  auto ts = lex(text);
  EXPECT_TRUE(ts.ok()) << text;
  if (!ts.ok()) return e;
  e.input = *ts;
  auto f = syntax::parse_item_fn(e.input);
  EXPECT_TRUE(f.ok()) << text;
  if (!f.ok()) return e;
  std::optional<AsyncInfo> info = AsyncInfo::from_fn(**f);
  EXPECT_TRUE(info) << text;
  if (!info) return e;
  e.output = AsyncInfo::gen_async(std::move(*info), attr::InstrumentArgs(), "f");
  return e;
}

// Every token of `ts`, groups included and their contents after them, in order.
void Flatten(const TokenStream& ts, std::vector<TokenTree>& out) {
  for (const TokenTree& t : ts) {
    out.push_back(t);
    if (t.is_group()) Flatten(t.stream(), out);
  }
}

// Whether `t` is the input tree of the same text (the same origin, not rebuilt).
bool IsInput(const TokenTree& t) {
  return t.origin() != kNoOrigin;
}

// The tokens in the output's body braces.
const TokenStream& Body(const Expanded& e) {
  static const TokenStream empty;
  if (e.output.empty() || !e.output[e.output.size() - 1].is_group(Delimiter::Brace)) {
    ADD_FAILURE() << "no body braces in " << e.output.to_string();
    return empty;
  }
  return e.output[e.output.size() - 1].stream();
}

// The body after its inner attributes (`skip` trees) and the span statement that follows
// them, `let __quorvel_attr_span = ..;`, which must be there, on the call site.
TokenStream AfterSpan(const TokenStream& body, size_t skip = 0) {
  TokenStream rest;
  if (body.size() < skip + 2 || !body[skip].is_ident("let") ||
      !body[skip + 1].is_ident("__quorvel_attr_span")) {
    ADD_FAILURE() << "no span statement first in " << body.to_string();
    return rest;
  }
  size_t i = skip;
  while (i < body.size() && !body[i].is_punct(';')) {
    EXPECT_TRUE(body[i].span().is_call_site()) << body[i].to_string();
    ++i;
  }
  for (++i; i < body.size(); ++i) rest.push(body[i]);
  return rest;
}

TEST(AsyncGenTest, OuterFunctionKeepsItsTokensAndGetsNewBraces) {
  Expanded e = Expand(
      "#[inline] pub fn f(&self) -> P where Self: Sync { #![allow(unused)] let a = 1; "
      "Box::pin(async { a }) }");
  ASSERT_FALSE(e.output.empty());
  // Everything before the body is the input's trees, one for one.
  size_t sig_len = e.input.size() - 1;
  ASSERT_EQ(e.output.size(), sig_len + 1);
  for (size_t i = 0; i < sig_len; ++i) {
    EXPECT_EQ(e.output[i].origin(), e.input[i].origin()) << i << ": " << e.output[i].to_string();
    EXPECT_EQ(e.output[i].span(), e.input[i].span());
  }
  const TokenTree& braces = e.output[sig_len];
  EXPECT_TRUE(braces.span().is_call_site());
  EXPECT_TRUE(braces.open_span().is_call_site());
  EXPECT_TRUE(braces.close_span().is_call_site());
  EXPECT_FALSE(IsInput(braces));

  // The inner attribute comes first, then the span, built before the other statements,
  // which follow as input trees.
  const TokenStream& body = Body(e);
  const TokenStream& in_body = e.input[sig_len].stream();
  ASSERT_GE(body.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {  // `#` `!` [..]
    EXPECT_EQ(body[i].origin(), in_body[i].origin()) << i << ": " << body[i].to_string();
  }
  TokenStream rest = AfterSpan(body, 3);
  ASSERT_GE(rest.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {  // `let` `a` `=` `1` `;`
    EXPECT_EQ(rest[i].origin(), in_body[i + 3].origin()) << i << ": " << rest[i].to_string();
  }
}

TEST(AsyncGenTest, WrappedBlockTokensAreOnTheCallSite) {
  Expanded e = Expand("fn f() -> P { alloc::boxed::Box::pin(async { work().await }, extra); }");
  const TokenStream body = AfterSpan(Body(e));
  // `::std::boxed::Box::pin` `(..)` `;`
  std::string written;
  for (size_t i = 0; i + 2 < body.size(); ++i) {
    EXPECT_TRUE(body[i].span().is_call_site()) << i << ": " << body[i].to_string();
    EXPECT_FALSE(IsInput(body[i]));
    written += body[i].to_string();
  }
  EXPECT_EQ(written, "::std::boxed::Box::pin");
  // `::` is a joint `:` and an alone one.
  EXPECT_EQ(body[0].spacing(), Spacing::Joint);
  EXPECT_EQ(body[1].spacing(), Spacing::Alone);
  ASSERT_GE(body.size(), 2u);
  const TokenTree& args = body[body.size() - 2];
  ASSERT_TRUE(args.is_group(Delimiter::Parenthesis));
  EXPECT_TRUE(args.span().is_call_site());
  EXPECT_TRUE(body[body.size() - 1].is_punct(';'));
  EXPECT_TRUE(IsInput(body[body.size() - 1])) << "the statement's `;` is the user's";

  // One argument: `async move { «instrumented body» }`, the extra argument dropped.
  const TokenStream& arg = args.stream();
  ASSERT_EQ(arg.size(), 3u) << arg.to_string();
  EXPECT_TRUE(arg[0].is_ident("async"));
  EXPECT_TRUE(arg[1].is_ident("move"));
  EXPECT_TRUE(arg[2].is_group(Delimiter::Brace));
  for (const TokenTree& t : arg) EXPECT_TRUE(t.span().is_call_site()) << t.to_string();

  // The user's block is inside, as the input tree it was.
  std::vector<TokenTree> all;
  Flatten(arg[2].stream(), all);
  bool found_block = false;
  for (const TokenTree& t : all) {
    EXPECT_FALSE(t.is_ident("extra"));
    if (t.is_group(Delimiter::Brace) && IsInput(t) && t.stream() == *lex("work().await"))
      found_block = true;
  }
  EXPECT_TRUE(found_block) << arg[2].to_string();
}

TEST(AsyncGenTest, BareBlockGetsMoveAndKeepsItsAttributes) {
  Expanded e = Expand("fn f() -> P { #[allow(unreachable_code)] async { 1 } }");
  const TokenStream body = AfterSpan(Body(e));
  ASSERT_EQ(body.size(), 5u) << body.to_string();
  EXPECT_TRUE(body[0].is_punct('#'));
  EXPECT_TRUE(IsInput(body[0]));
  EXPECT_TRUE(IsInput(body[1]));
  EXPECT_TRUE(body[2].is_ident("async"));
  EXPECT_TRUE(body[3].is_ident("move"));
  EXPECT_TRUE(body[4].is_group(Delimiter::Brace));
  for (size_t i = 2; i < 5; ++i) {
    EXPECT_TRUE(body[i].span().is_call_site()) << body[i].to_string();
    EXPECT_FALSE(IsInput(body[i]));
  }
}

TEST(AsyncGenTest, AttributesOfTheBoxedBlockStayInFrontOfAsync) {
  Expanded e = Expand("fn f() -> P { Box::pin(#[allow(unused)] async move { 1 }) }");
  const TokenStream& body = Body(e);
  ASSERT_FALSE(body.empty());
  const TokenStream& arg = body[body.size() - 1].stream();
  ASSERT_EQ(arg.size(), 5u) << arg.to_string();
  EXPECT_TRUE(arg[0].is_punct('#'));
  EXPECT_TRUE(arg[1].is_group(Delimiter::Bracket));
  EXPECT_TRUE(IsInput(arg[0]));
  EXPECT_TRUE(IsInput(arg[1]));
  EXPECT_TRUE(arg[2].is_ident("async"));
  EXPECT_FALSE(IsInput(arg[2]));
}

TEST(AsyncGenTest, FirstEqualStatementIsReplacedWithTheDetectedBlock) {
  // The detector finds the last statement; the first one, equal to it, is where the
  // replacement goes, but the block inside is the one found.
  Expanded e = Expand(
      "fn f() { Box::pin(async move { 1 }); Box::pin(async move { 2 - 1 }); "
      "Box::pin(async move { 1 }); }");
  const TokenStream body = AfterSpan(Body(e));
  const TokenStream& in_body = e.input[e.input.size() - 1].stream();
  // `Box` `::` `pin` `(..)` `;` per statement as written; ours has the absolute path.
  ASSERT_EQ(in_body.size(), 18u);
  const TokenTree& first_block = in_body[4].stream()[2];
  const TokenTree& last_block = in_body[16].stream()[2];
  EXPECT_EQ(first_block.span().column, 30u);
  EXPECT_EQ(last_block.span().column, 90u);
  ASSERT_EQ(body.size(), 14u + 12u) << body.to_string();
  EXPECT_TRUE(body[13].is_punct(';'));
  EXPECT_EQ(body[13].origin(), in_body[5].origin()) << "the first statement's `;`";
  for (size_t i = 14; i < body.size(); ++i) EXPECT_EQ(body[i].origin(), in_body[i - 8].origin());

  // Inside: the last statement's block, and the tokens written around it on its span.
  std::vector<TokenTree> all;
  Flatten(body[12].stream(), all);
  size_t last_trees = 0, on_last_span = 0;
  for (const TokenTree& t : all) {
    EXPECT_NE(t.origin(), first_block.origin()) << t.to_string();
    EXPECT_NE(t.span(), first_block.span()) << t.to_string();
    if (t.origin() == last_block.origin()) ++last_trees;
    if (t.span() == last_block.span() && !IsInput(t)) ++on_last_span;
  }
  EXPECT_EQ(last_trees, 1u) << body[12].to_string();
  EXPECT_GT(on_last_span, 0u) << "the generated `async move` is on the block's span";
}

TEST(AsyncGenTest, InnerFunctionFormLeavesTheCallAsWritten) {
  Expanded e =
      Expand("fn f(&self) -> P { async fn __f(_self: &W) -> u8 { 1 } Box::pin(__f(self)) }");
  const TokenStream& body = Body(e);
  ASSERT_GE(body.size(), 3u);
  // `Box` `::` `pin` `(..)` at the end, untouched.
  for (size_t i = body.size() - 4; i < body.size(); ++i)
    EXPECT_TRUE(IsInput(body[i])) << body[i].to_string();
  EXPECT_TRUE(body[0].is_ident("async"));
  EXPECT_TRUE(IsInput(body[0]));
  EXPECT_EQ(body[0].to_string() + " " + body[1].to_string() + " " + body[2].to_string(),
            "async fn __f");
}

}  // namespace
}  // namespace qv::expand
