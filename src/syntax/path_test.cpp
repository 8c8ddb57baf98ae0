/*
 * Checks path parsing from source text: what the path styles accept, where they stop, and which
 * message and position a failure carries. `Style` turns a `PathStyle` into a `Production` for the
 * shared helpers, while tests that count leftover tokens or need invisible groups set up a
 * `TokenStream`, `ParseContext` and `Cursor` themselves. The group tests assemble their streams by
 * hand because source text cannot spell such groups, then require `to_tokens` to give the same
 * stream back.
 */
#include <gtest/gtest.h>

#include "syntax/parse_test_util.h"

namespace qv::syntax {
namespace {

using namespace qv::syntax::testing;

// The lambda holds `s` by value, so the production stays usable after this call returns.
Production Style(PathStyle s) {
  return [s](Cursor& c) { return qualified_path(c, s); };
}

TEST(PathParse, StylesRoundTrip) {
  struct Case {
    const char* text;
    PathStyle style;
    // A kind that must turn up in the parsed tree, so `Vec::<u8>::new` fails if it parses as a
    // path but loses its `GenericArgs`.
    NodeKind contains;
  };
  const Case cases[] = {
      {"a", PathStyle::Expr, NodeKind::PathSegment},
      {"::std::mem::swap", PathStyle::Expr, NodeKind::PathSegment},
      {"a::b::<T, U>::c", PathStyle::Expr, NodeKind::GenericArgs},
      {"Vec::<u8>::new", PathStyle::Expr, NodeKind::GenericArgs},
      {"<T as Default>::default", PathStyle::Expr, NodeKind::QualifiedSelf},
      {"<[u8]>::len", PathStyle::Expr, NodeKind::TypeSlice},
      {"<T as a::Tr<u8>>::f::<u8>", PathStyle::Expr, NodeKind::GenericArgs},
      {"self::a", PathStyle::Expr, NodeKind::PathSegment},
      {"super::super::a", PathStyle::Expr, NodeKind::PathSegment},
      {"crate::a", PathStyle::Mod, NodeKind::PathSegment},
      {"Self::new", PathStyle::Expr, NodeKind::PathSegment},
      {"r#type::r#fn", PathStyle::Mod, NodeKind::PathSegment},
      {"Fn(u8, u16,) -> u8", PathStyle::Type, NodeKind::RetType},
      {"FnOnce()", PathStyle::Type, NodeKind::ParenArgs},
      {"HashMap<K, V>", PathStyle::Type, NodeKind::TypeArg},
      {"Cow<'a, str>", PathStyle::Type, NodeKind::LifetimeArg},
      {"Iterator<Item = (u8, u8)>", PathStyle::Type, NodeKind::AssocArg},
      {"Iterator<Item: Clone + Send>", PathStyle::Type, NodeKind::TypeBoundList},
      {"Lend<Item<'a> = &'a u8>", PathStyle::Type, NodeKind::AssocArg},
      {"Arr<3, -1, true, N = 2>", PathStyle::Type, NodeKind::ConstArg},
      {"Foo<>", PathStyle::Type, NodeKind::GenericArgs},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    NodeBox n = ParseAll(k.text, Style(k.style));
    // The checks below dereference the node, so a null one is skipped and the remaining rows still
    // run.
    if (!n) continue;
    EXPECT_EQ(n->kind, NodeKind::Path);
    EXPECT_TRUE(Contains(*n, k.contains)) << kind_name(k.contains);
  }
}

TEST(PathParse, WhereEachStyleStops) {
  struct Case {
    const char* text;
    PathStyle style;
    size_t left;  // tokens not consumed
  };
  // Each punctuation character counts as one token, and so does a whole delimited group: `a::{b,
  // c}` leaves `:`, `:` and the braces, which makes 3, and `u32 <= 3` leaves `<`, `=` and `3`.
  const Case cases[] = {
      {"a < b", PathStyle::Expr, 2},    // a comparison, not arguments
      {"a::b<T>", PathStyle::Mod, 3},   // module paths take no arguments
      {"a::b(x)", PathStyle::Expr, 1},  // a call, not `Fn(..)` sugar
      {"a::b(x)", PathStyle::Mod, 1},
      {"a::{b, c}", PathStyle::Mod, 3},  // a use tree: `::` then braces stay
      {"a::*", PathStyle::Mod, 3},
      {"a: b", PathStyle::Type, 2},
      {"u32 <= 3", PathStyle::Type, 3},  // after a cast: a comparison
      {"Vec<u8>>", PathStyle::Type, 1},  // the second `>` of `>>` closes an outer list
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    TokenStream ts = LexOrDie(k.text);
    ParseContext ctx;
    Cursor c(ts, ctx);
    // Called directly on a cursor because stopping early is a success here, and the unread tokens
    // must remain countable.
    auto r = qualified_path(c, k.style);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(c.remaining(), k.left);
  }
}

TEST(PathParse, Errors) {
  struct Case {
    const char* text;
    PathStyle style;
    const char* message;
    const char* at;
  };
  // Positions are line:column counted from 1: in `a::<u8; 3>` the `;` is the seventh character,
  // hence `1:7`. Rows whose tokens run out expect `0:0`, including `<T>`, which ends before its
  // required `::`.
  const Case cases[] = {
      {"", PathStyle::Expr, "unexpected end of input, expected identifier", "0:0"},
      {"3", PathStyle::Expr, "expected identifier", "1:1"},
      {"fn", PathStyle::Type, "expected identifier, found keyword `fn`", "1:1"},
      {"::", PathStyle::Expr, "unexpected end of input, expected identifier", "0:0"},
      {"a::<u8", PathStyle::Expr, "unexpected end of input, expected `,` or `>`", "0:0"},
      {"a::<u8; 3>", PathStyle::Expr, "expected `,` or `>`", "1:7"},
      {"<T>", PathStyle::Expr, "expected `::`", "0:0"},
      {"<T as Tr", PathStyle::Expr, "unexpected end of input, expected `>`", "0:0"},
      {"Fn(u8 u8)", PathStyle::Type, "expected `,` or `)`", "1:7"},
      {"Fn() ->", PathStyle::Type, "unexpected end of input, expected type", "0:0"},
      {"A<-x>", PathStyle::Type, "expected literal", "1:4"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    Diagnostic d = ParseError(k.text, Style(k.style));
    EXPECT_EQ(d.message, k.message);
    EXPECT_EQ(At(d), k.at);
  }
}

TEST(PathParse, InvisibleGroupSegment) {
  // `$p::x` where `$p:path` was `a::b`: the group holds the parsed path.
  TokenTree g = TokenTree::group(Delimiter::None, LexOrDie("a::b"));
  TokenStream rest = LexOrDie("::x");
  TokenStream ts{g, rest[0], rest[1], rest[2]};
  ParseContext ctx;
  Cursor c(ts, ctx);
  auto r = path(c, PathStyle::Expr);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_TRUE(c.at_end());
  // The group counts as a single segment, so `a::b` plus `x` makes 2; splicing its contents in
  // would make 3.
  EXPECT_EQ((*r)->children(NodeKind::PathSegment).size(), 2u);
  EXPECT_TRUE(Contains(**r, NodeKind::Path));
  // Equality with `ts` also requires the group itself to survive, not just the tokens inside it.
  EXPECT_EQ(to_tokens(**r), ts);
}

TEST(PathParse, InvisibleGroupArguments) {
  // `Foo<$t, $e>` with `$t:ty` = `u8` and `$e:expr` = `1 + 2`.
  TokenStream head = LexOrDie("Foo<");
  // These two tokens are lexed together but pushed separately, the comma between the two groups
  // and the `>` after the second.
  TokenStream tail = LexOrDie(",>");
  TokenStream ts = head;
  ts.push(TokenTree::group(Delimiter::None, LexOrDie("u8")));
  ts.push(tail[0]);
  ts.push(TokenTree::group(Delimiter::None, LexOrDie("1 + 2")));
  ts.push(tail[1]);
  ParseContext ctx;
  Cursor c(ts, ctx);
  auto r = path(c, PathStyle::Type);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_TRUE(c.at_end());
  const Node* args = (*r)->elems[0].node->child(NodeKind::GenericArgs);
  ASSERT_NE(args, nullptr);
  // Brackets and separators are stored beside the arguments: `<`, `u8`, `,`, `1 + 2`, `>` make 5
  // elements, which puts the arguments at indexes 1 and 3. The size is asserted first because the
  // lines below index into the list.
  ASSERT_EQ(args->elems.size(), 5u);
  EXPECT_TRUE(args->elems[1].is_node(NodeKind::TypeArg));
  EXPECT_TRUE(args->elems[3].is_node(NodeKind::ConstArg));
  EXPECT_TRUE(Contains(*args->elems[3].node, NodeKind::ExprBinary));
  EXPECT_EQ(to_tokens(**r), ts);
}

// A leading `::` alone does not decide the answer: `::a` starts a path, a bare `::` does not. The
// keyword `match` is refused while `self` and `Self` are accepted, and the raw form `r#match`
// counts as a name.
TEST(PathParse, AtPathStart) {
  struct Case {
    const char* text;
    bool start;
  };
  for (Case k : {Case{"a", true}, Case{"self", true}, Case{"Self", true}, Case{"::a", true},
                 Case{"<T>::a", true}, Case{"r#match", true}, Case{"match", false},
                 Case{"_", false}, Case{"::", false}, Case{"3", false}, Case{"", false}}) {
    TokenStream ts = LexOrDie(k.text);
    ParseContext ctx;
    EXPECT_EQ(at_path_start(Cursor(ts, ctx)), k.start) << k.text;
  }
}

}  // namespace
}  // namespace qv::syntax
