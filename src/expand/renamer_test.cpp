#include "expand/renamer.h"

#include <gtest/gtest.h>

#include <string>

#include "syntax/parse_test_util.h"

namespace qv::expand {
namespace {

using syntax::NodeBox;
using syntax::testing::LexOrDie;
using syntax::testing::ParseAll;

NodeBox Expr(std::string_view text) {
  return ParseAll(text, [](syntax::Cursor& c) { return syntax::expr(c); });
}
NodeBox Type(std::string_view text) {
  return ParseAll(text, [](syntax::Cursor& c) { return syntax::type(c); });
}

TEST(PathToString, SegmentsJoinedWithoutLeadingColonsOrGenerics) {
  struct Case {
    const char* path;
    const char* text;
  } cases[] = {
      {"a::b::c", "a::b::c"},     {"::a", "a"},
      {"r#type::x", "r#type::x"}, {"::std::boxed::Box::<T>::pin", "std::boxed::Box::pin"},
      {"Vec<u8>", "Vec"},         {"<T as Trait>::f", "Trait::f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Every path is parsed as a type, even one that would normally name a function, so the text is
    // first taken through the type node that wraps the path.
    NodeBox ty = Type(c.path);
    ASSERT_TRUE(ty);
    EXPECT_EQ(path_to_string(*ty), c.text);
    // The Path node itself gives the same text.
    ASSERT_TRUE(ty->child(syntax::NodeKind::Path));
    EXPECT_EQ(path_to_string(*ty->child(syntax::NodeKind::Path)), c.text);
  }
}

// The renamer an inner function with `_self: &Widget` gets.
IdentAndTypesRenamer SelfRenamer(const TokenStream& self_ident, NodeBox widget) {
  // `self_ident` must hold at least one tree, as its first becomes the replacement. The `self` to
  // look for is matched by text alone, so it needs no span.
  IdentAndTypesRenamer r;
  r.identifier_pairs.emplace_back(TokenTree::ident("self"), self_ident[0]);
  r.type_pairs.emplace_back("Self", std::move(widget));
  return r;
}

TEST(IdentAndTypesRenamer, RewritesIdentifiersAndWholeTypesOnly) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {"self.id", "_self.id"},
      {"self.len() + self.x.y", "_self.len() + _self.x.y"},
      {"x as Self", "x as Widget"},
      {"<Self as Trait>::f()", "<Widget as Trait>::f()"},
      {"Vec::<Self>::new()", "Vec::<Widget>::new()"},
      {"|s: Self| s", "|s: Widget| s"},
      // A path expression is not a type; types inside types and macro tokens are left alone.
      {"Self::new()", "Self::new()"},
      {"x as &Self", "x as &Self"},
      {"x as Vec<Self>", "x as Vec<Self>"},
      {"format!(\"{}\", self.id)", "format!(\"{}\", self.id)"},
      {"\"self\"", "\"self\""},
  };
  TokenStream underscore_self = LexOrDie("_self");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    IdentAndTypesRenamer r = SelfRenamer(underscore_self, Type("Widget"));
    NodeBox e = Expr(c.before);
    ASSERT_TRUE(e);
    r.visit(e);
    // A renamed `_self` keeps its span from `underscore_self`, not its place in `after`, so the
    // match rests on the tokens and not on their positions.
    EXPECT_EQ(syntax::to_tokens(*e), LexOrDie(c.after));
  }
}

// A type is replaced exactly when path_to_string gives the pair's text.
TEST(IdentAndTypesRenamer, TypeTextsCompareAsPathToStringWould) {
  // The near misses fail at different points: `aa::B` differs in its first segment, `a::B::C`
  // still wants a separator when the text has run out, and `a` matches as far as it goes but
  // leaves `::B` over. In `<a::B as T>::x` the self type does not count, as the text is `T::x`.
  for (const char* text : {"a::B", "::a::B", "a::B<u8>", "<T as a>::B", "a::BC", "aa::B", "a::B::C",
                           "B", "a", "<a::B as T>::x"}) {
    SCOPED_TRACE(text);
    IdentAndTypesRenamer r;
    r.type_pairs.emplace_back("a::B", Type("Widget"));
    NodeBox ty = Type(text);
    ASSERT_TRUE(ty);
    // This has to be worked out before the visit, which may overwrite `ty` with the replacement.
    bool same = path_to_string(*ty) == "a::B";
    r.visit(ty);
    EXPECT_EQ(syntax::to_tokens(*ty) == LexOrDie("Widget"), same);
  }
}

TEST(IdentAndTypesRenamer, ReplacementTakesTheSpanOfTheTargetIdentifier) {
  TokenStream param = LexOrDie("\n  a");
  IdentAndTypesRenamer r;
  r.identifier_pairs.emplace_back(param[0], param[0]);
  NodeBox e = Expr("a + b");
  r.visit(e);
  TokenStream out = syntax::to_tokens(*e);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].span().line, 2u);
  EXPECT_EQ(out[0].span().column, 3u);
  EXPECT_EQ(out[2].span().line, 1u);  // `b` matches nothing and keeps its own
}

TEST(IdentAndTypesRenamer, EveryPairIsTriedInOrderOnTheResultOfTheLast) {
  IdentAndTypesRenamer r;
  r.identifier_pairs.emplace_back(TokenTree::ident("a"), TokenTree::ident("b"));
  r.identifier_pairs.emplace_back(TokenTree::ident("b"), TokenTree::ident("c"));
  r.identifier_pairs.emplace_back(TokenTree::ident("r#a"), TokenTree::ident("d"));
  NodeBox e = Expr("a + b + r#a");
  r.visit(e);
  EXPECT_EQ(syntax::to_tokens(*e), LexOrDie("c + c + d"));

  // The same with enough pairs that they are looked up by text: in order, each on the
  // result of the last, a pair before the one that made a name not applying again.
  IdentAndTypesRenamer many;
  for (int i = 0; i < 20; ++i) {
    std::string n = "p" + std::to_string(i);
    many.identifier_pairs.emplace_back(TokenTree::ident(n), TokenTree::ident(n));
  }
  many.identifier_pairs.emplace_back(TokenTree::ident("a"), TokenTree::ident("b"));
  many.identifier_pairs.emplace_back(TokenTree::ident("b"), TokenTree::ident("c"));
  many.identifier_pairs.emplace_back(TokenTree::ident("c"), TokenTree::ident("a"));
  many.identifier_pairs.emplace_back(TokenTree::ident("r#a"), TokenTree::ident("d"));
  NodeBox f = Expr("a + b + c + r#a + p3 + q");
  many.visit(f);
  EXPECT_EQ(syntax::to_tokens(*f), LexOrDie("a + a + a + d + p3 + q"));
}

}  // namespace
}  // namespace qv::expand
