#include "host/tokens.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// A new span on a group changes its delimiters only; the contents stay the very trees of the
// original, however often it is respanned and whichever copy is freed first.
TEST(Tokens, ARespannedGroupSharesItsContents) {
  TokenTree inner = TokenTree::group(Delimiter::Parenthesis, TokenStream{TokenTree::ident("b")});
  auto original = std::make_unique<TokenTree>(
      TokenTree::group(Delimiter::Brace, TokenStream{TokenTree::ident("a"), inner}, Span{1, 0, 0},
                       Span{2, 0, 0}, Span{3, 0, 0}));
  original->set_origin(0);
  TokenTree once = *original;
  once.set_span(Span{7, 0, 0});
  TokenTree twice = once;
  twice.set_span(Span{8, 0, 0});
  EXPECT_EQ(&once.stream(), &original->stream());
  EXPECT_EQ(&twice.stream(), &original->stream());
  EXPECT_EQ(once.open_span(), (Span{7, 0, 0}));
  EXPECT_EQ(twice.close_span(), (Span{8, 0, 0}));
  EXPECT_EQ(original->open_span(), (Span{2, 0, 0}));
  EXPECT_EQ(original->close_span(), (Span{3, 0, 0}));
  EXPECT_EQ(once.contents_origin(), 0u);
  EXPECT_EQ(once, *original);

  original.reset();
  EXPECT_EQ(twice.stream().to_string(), "a (b)");
  // Every token of the respanned copy carries the span; the shared contents do not.
  TokenTree deep = twice.with_span(Span{9, 0, 0});
  EXPECT_EQ(deep.stream()[1].stream()[0].span().id, 9u);
  EXPECT_EQ(twice.stream()[1].stream()[0].span().id, 0u);
}

TEST(Tokens, DeepRespannedGroupsAreFreedWithoutRecursion) {
  TokenTree t = TokenTree::ident("x");
  for (int i = 0; i < 200000; ++i) {
    TokenTree g = TokenTree::group(Delimiter::Parenthesis, TokenStream{std::move(t)});
    g.set_span(Span{static_cast<uint32_t>(i + 1), 0, 0});
    t = std::move(g);
  }
  EXPECT_TRUE(t.is_group());
}

}  // namespace
}  // namespace qv
