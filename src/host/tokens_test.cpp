#include "host/tokens.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// Texts longer than a string's inline buffer, so that a text freed too early is a heap error.
constexpr std::string_view kLongIdent = "an_identifier_longer_than_sixteen_bytes";
constexpr std::string_view kLongLiteral = "\"a literal longer than sixteen bytes\"";

TEST(Tokens, CopiesShareTheirTextAndOutliveTheOriginal) {
  auto original = std::make_unique<TokenTree>(TokenTree::ident(kLongIdent, Span{4, 0, 0}));
  TokenTree copy = *original;
  TokenTree assigned = TokenTree::literal(kLongLiteral);
  assigned = *original;
  TokenTree moved_into = TokenTree::punct(';');
  TokenTree moved_from = *original;
  moved_into = std::move(moved_from);
  TokenTree& alias = copy;
  copy = alias;  // self-assignment keeps the text
  EXPECT_EQ(&copy.text(), &original->text());
  original.reset();
  for (const TokenTree* t : {&copy, &assigned, &moved_into}) {
    EXPECT_TRUE(t->is_ident(kLongIdent));
    EXPECT_EQ(t->span().id, 4u);
  }
  EXPECT_EQ(moved_from.text(), "");

  TokenTree literal = TokenTree::literal(kLongLiteral);
  TokenTree literal_copy = literal;
  literal = TokenTree::punct('#', Spacing::Joint);
  EXPECT_EQ(literal_copy.text(), kLongLiteral);
  EXPECT_TRUE(literal.is_punct('#'));
  EXPECT_EQ(literal.text(), "#");
  EXPECT_EQ(literal.punct_char(), '#');
  EXPECT_EQ(literal_copy.punct_char(), '\0');
  EXPECT_EQ(TokenTree().text(), "");
  EXPECT_EQ(TokenTree::group(Delimiter::Brace, {}).text(), "");
}

// A stream is a value: copies, appends and pushes of its own trees, however it grows.
TEST(Tokens, StreamsBehaveAsValuesWhileTheyGrow) {
  TokenStream s{TokenTree::ident(kLongIdent)};
  for (int i = 0; i < 6; ++i) s.push(s[0]);  // a tree of the stream, pushed while it grows
  s.push(std::move(s[1]));
  EXPECT_EQ(s.size(), 8u);
  EXPECT_TRUE(s[7].is_ident(kLongIdent));
  EXPECT_EQ(s[1].text(), "");  // moved from

  s.append(s);  // itself, while it grows
  EXPECT_EQ(s.size(), 16u);
  EXPECT_TRUE(s[15].is_ident(kLongIdent));
  TokenStream& alias = s;
  s = alias;
  s.append(std::move(alias));
  EXPECT_EQ(s.size(), 32u);

  TokenStream copy = s;
  TokenStream moved = std::move(copy);
  EXPECT_TRUE(copy.empty());
  moved.append(TokenStream{TokenTree::punct(';')});
  TokenStream empty;
  empty.append(std::move(moved));
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(empty.size(), 33u);
  EXPECT_TRUE(empty[32].is_punct(';'));
  s = TokenStream{};
  EXPECT_TRUE(empty[0].is_ident(kLongIdent));
  size_t n = 0;
  for (const TokenTree& t : empty) n += t.is_ident(kLongIdent);
  EXPECT_EQ(n, 28u);  // four moved from
}

// Freeing a tree frees only what no other tree holds: a group kept elsewhere, or a respanned
// copy whose contents are those of a group inside the freed tree, keeps its contents.
TEST(Tokens, FreeingATreeKeepsWhatOthersHold) {
  TokenTree inner = TokenTree::group(
      Delimiter::Bracket, TokenStream{TokenTree::ident(kLongIdent), TokenTree::literal("1")});
  auto outer = std::make_unique<TokenTree>(
      TokenTree::group(Delimiter::Parenthesis,
                       TokenStream{inner, TokenTree::group(Delimiter::Brace, TokenStream{inner})}));
  TokenTree kept = outer->stream()[1];
  TokenTree respanned = outer->stream()[0];
  respanned.set_span(Span{5, 0, 0});
  inner = TokenTree();
  outer.reset();
  EXPECT_EQ(kept.to_string(), "{[" + std::string(kLongIdent) + " 1]}");
  EXPECT_EQ(respanned.to_string(), "[" + std::string(kLongIdent) + " 1]");
  EXPECT_EQ(respanned.open_span().id, 5u);

  // A tree given a tree of its own contents: what it held is freed only once that is copied.
  kept = kept.stream()[0];
  EXPECT_EQ(kept.to_string(), "[" + std::string(kLongIdent) + " 1]");
  kept = kept.stream()[0];
  EXPECT_TRUE(kept.is_ident(kLongIdent));
}

// Blocks and storage freed are made again for other trees: each comes back with its new text,
// contents and spans, never with those of the tree it served before.
TEST(Tokens, ReusedBlocksCarryOnlyTheirNewContents) {
  for (int round = 0; round < 3; ++round) {
    std::vector<TokenTree> trees;
    for (int i = 0; i < 600; ++i) {
      std::string text = std::string(i % 7 == 0 ? kLongIdent : "x") + std::to_string(round + i);
      TokenTree leaf = i % 2 ? TokenTree::literal(text) : TokenTree::ident(text);
      TokenTree group = TokenTree::group(Delimiter::Parenthesis, TokenStream{leaf}, Span{1, 0, 0},
                                         Span{static_cast<uint32_t>(i + 2), 0, 0}, Span{3, 0, 0});
      if (i % 3 == 0) group.set_span(Span{static_cast<uint32_t>(i + 100), 0, 0});
      trees.push_back(group);
      ASSERT_EQ(group.stream().size(), 1u);
      EXPECT_EQ(group.stream()[0].text(), text);
      EXPECT_EQ(group.stream()[0].kind(), i % 2 ? TokenKind::Literal : TokenKind::Ident);
      EXPECT_EQ(group.open_span().id, static_cast<uint32_t>(i % 3 == 0 ? i + 100 : i + 2));
      EXPECT_EQ(TokenTree::group(Delimiter::Bracket, {}).stream().size(), 0u);
    }
    // Streams of every size, grown tree by tree or reserved, in storage freed just before.
    for (uint32_t n = 0; n < 70; ++n) {
      TokenStream grown, reserved;
      reserved.reserve(n);
      for (uint32_t i = 0; i < n; ++i) {
        grown.push(TokenTree::ident("t" + std::to_string(i), Span{i, 0, 0}));
        reserved.push(grown[i]);
      }
      ASSERT_EQ(grown.size(), n);
      for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(grown[i].span().id, i);
        EXPECT_TRUE(reserved[i].is_ident("t" + std::to_string(i)));
      }
    }
  }
}

// Trees shared between threads are copied and freed on all of them at once; their counts
// must not lose a copy (a text or body freed early is a heap error under the sanitizers).
TEST(Tokens, CopiesOnSeveralThreadsAtOnce) {
  TokenStream shared;
  for (int i = 0; i < 50; ++i) {
    shared.push(TokenTree::group(Delimiter::Brace,
                                 TokenStream{TokenTree::ident(kLongIdent), TokenTree::punct('+'),
                                             TokenTree::literal(kLongLiteral)}));
  }
  const std::string expected = shared.to_string();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 200; ++i) {
        TokenStream copy = shared;
        TokenTree respanned = copy[static_cast<size_t>(i % 50)];
        respanned.set_span(Span{7, 0, 0});
        copy.push(TokenTree::ident("made_here_and_freed_here"));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(shared.to_string(), expected);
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
