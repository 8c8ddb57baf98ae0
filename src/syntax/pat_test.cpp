/*
 * Checks the pattern parser from text or hand-built tokens to the resulting tree. Tables pair a
 * source string with the kind of its outermost node, or with an error message and position, and
 * shared helpers run them. Separate tests look inside the tree where the outer kind says too
 * little: double references, struct fields, range bounds, closures and match arms. The last ones
 * cover invisible groups, which source text can't spell, and input nested far beyond the depth
 * limit.
 */
#include <gtest/gtest.h>

#include <string>

#include "syntax/parse_test_util.h"

namespace qv::syntax {
namespace {

using testing::ErrorCase;
using testing::ExpectErrors;
using testing::ExpectKinds;
using testing::KindCase;
using testing::LexOrDie;
using testing::ParseAll;
using testing::ParseError;

ErrorOr<NodeBox> Pat(Cursor& c) {
  return pattern(c);
}

// Only the outermost kind is compared, so near pairs carry the weight: `(a)` against `(a,)` and
// `(..)`, or `5..` against `..`. `None` is expected as a binding, since syntax alone can't tell it
// from a constant.
TEST(PatTest, ParsesAndPrintsEveryForm) {
  const KindCase cases[] = {
      {"x", NodeKind::PatIdent},
      {"ref mut x", NodeKind::PatIdent},
      {"mut x @ 1..=5", NodeKind::PatIdent},
      {"ref x @ Some(_)", NodeKind::PatIdent},
      {"r#type", NodeKind::PatIdent},
      {"None", NodeKind::PatIdent},
      {"_", NodeKind::PatWild},
      {"..", NodeKind::PatRest},
      {"1", NodeKind::PatLit},
      {"-1", NodeKind::PatLit},
      {"b'a'", NodeKind::PatLit},
      {"\"s\"", NodeKind::PatLit},
      {"b\"s\"", NodeKind::PatLit},
      {"c\"s\"", NodeKind::PatLit},
      {"true", NodeKind::PatLit},
      {"1.5", NodeKind::PatLit},
      {"1..=5", NodeKind::PatRange},
      {"'a'...'z'", NodeKind::PatRange},
      {"0..10", NodeKind::PatRange},
      {"5..", NodeKind::PatRange},
      {"..=5", NodeKind::PatRange},
      {"-128..=-1", NodeKind::PatRange},
      {"i8::MIN..=-1", NodeKind::PatRange},
      {"..=u8::MAX", NodeKind::PatRange},
      {"A..=B", NodeKind::PatRange},
      {"&x", NodeKind::PatRef},
      {"&mut x", NodeKind::PatRef},
      {"&&x", NodeKind::PatRef},
      {"&(a, b)", NodeKind::PatRef},
      {"S { a: 1, ref mut b, 0: c, #[cfg(x)] d, .. }", NodeKind::PatStruct},
      {"S {}", NodeKind::PatStruct},
      {"a::S { x: A | B, }", NodeKind::PatStruct},
      {"<T as Tr>::S { .. }", NodeKind::PatStruct},
      {"()", NodeKind::PatTuple},
      {"(a,)", NodeKind::PatTuple},
      {"(a, mut b, ..)", NodeKind::PatTuple},
      {"(..)", NodeKind::PatTuple},
      {"(a)", NodeKind::PatParen},
      {"(A | B)", NodeKind::PatParen},
      {"Some(x)", NodeKind::PatTupleStruct},
      {"S(a, .., b,)", NodeKind::PatTupleStruct},
      {"a::b::<T>::C", NodeKind::PatPath},
      {"<T>::C", NodeKind::PatPath},
      {"<T as Tr>::C", NodeKind::PatPath},
      {"Self", NodeKind::PatPath},
      {"self::A", NodeKind::PatPath},
      {"::a::B", NodeKind::PatPath},
      {"[a, b @ .., c]", NodeKind::PatSlice},
      {"[]", NodeKind::PatSlice},
      {"[A | B, ..]", NodeKind::PatSlice},
      {"A | B", NodeKind::PatOr},
      {"| A | B(_) | 1..=2", NodeKind::PatOr},
      {"| A", NodeKind::PatOr},
      {"m!(..)", NodeKind::PatMacro},
      {"a::m![x]", NodeKind::PatMacro},
      {"const { 1 + 1 }", NodeKind::PatConstBlock},
  };
  ExpectKinds(cases, Pat);
}

// The outer kind is PatRef for one `&` or two, so the test goes down a level and checks that `mut`
// sits on the inner reference.
TEST(PatTest, DoubleAmpersandIsTwoReferences) {
  NodeBox n = ParseAll("&&mut x", Pat);
  ASSERT_TRUE(n);
  ASSERT_EQ(n->kind, NodeKind::PatRef);
  Node* inner = n->child(NodeKind::PatRef);
  ASSERT_TRUE(inner);
  EXPECT_TRUE(inner->has_ident("mut"));
  EXPECT_TRUE(inner->child(NodeKind::PatIdent));
}

TEST(PatTest, StructFieldShapes) {
  NodeBox n = ParseAll("S { a: x, ref mut b, 0: _, .. }", Pat);
  ASSERT_TRUE(n);
  std::vector<Node*> fields = n->children(NodeKind::PatField);
  // Three, not four: the closing `..` is kept as plain tokens and adds no PatField.
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_TRUE(fields[0]->child(NodeKind::PatIdent));  // `a: x`: the pattern `x`
  Node* shorthand = fields[1]->child(NodeKind::PatIdent);
  ASSERT_TRUE(shorthand);
  EXPECT_TRUE(shorthand->has_ident("ref"));
  EXPECT_TRUE(shorthand->has_ident("mut"));
  // A tuple index works as a field name when a colon follows it.
  EXPECT_TRUE(fields[2]->child(NodeKind::PatWild));
}

// A lone identifier binds; what follows it can make it a path instead.
TEST(PatTest, IdentifierOrPath) {
  // Each entry starts with the same `x`; only the tokens after it change the kind. `@` isn't among
  // those that make a path, so `x @ y` still binds.
  const KindCase cases[] = {
      {"x", NodeKind::PatIdent},          {"x::y", NodeKind::PatPath},
      {"x(a)", NodeKind::PatTupleStruct}, {"x { a }", NodeKind::PatStruct},
      {"x!()", NodeKind::PatMacro},       {"x..=1", NodeKind::PatRange},
      {"x..", NodeKind::PatRange},        {"x @ y", NodeKind::PatIdent},
  };
  ExpectKinds(cases, Pat);
  // In a range the identifier is a path bound.
  NodeBox r = ParseAll("x..=1", Pat);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->child(NodeKind::PatPath));
}

// Patterns inside expressions: closure parameters stop at `|`, match arms take alternatives.
TEST(PatTest, InExpressions) {
  NodeBox c = ParseAll("|(a, b): (u8, u8), &c, _| a", [](Cursor& c) { return expr(c); });
  ASSERT_TRUE(c);
  // The commas inside `(a, b)` and `(u8, u8)` are within groups, so only the two outer ones
  // separate parameters.
  EXPECT_EQ(c->children(NodeKind::ClosureParam).size(), 3u);
  NodeBox m = ParseAll("match x { Some(1 | 2) | None if y => {} _ => {} }",
                       [](Cursor& c) { return expr(c); });
  ASSERT_TRUE(m);
  std::vector<Node*> arms = m->children(NodeKind::MatchArm);
  ASSERT_EQ(arms.size(), 2u);
  // The bar in `Some(1 | 2)` is nested in its own group; the PatOr found here comes from the bar
  // before `None`, and the guard `if y` ends it.
  EXPECT_TRUE(arms[0]->child(NodeKind::PatOr));
}

// Tokens are built by hand because lexed text has no invisible delimiters.
TEST(PatTest, InvisibleGroup) {
  // `$p:pat` holding `Some(_)`, as macro_rules passes it on.
  TokenStream ts{TokenTree::group(Delimiter::None, LexOrDie("Some(_)"))};
  ParseContext ctx;
  Cursor c(ts, ctx);
  auto r = pattern(c);
  ASSERT_TRUE(r.ok()) << r.error().message;
  ASSERT_EQ((*r)->kind, NodeKind::PatGroup);
  // The contents were parsed as a pattern; had group_pat fallen back, the group would have been
  // kept as a raw token.
  EXPECT_TRUE((*r)->group()->children[0].is_node(NodeKind::PatTupleStruct));
  // Turning the tree back into tokens must restore the invisible group as well as what it holds.
  EXPECT_EQ(to_tokens(**r), ts);

  // `$a:expr ..= $b:expr` as range bounds.
  TokenStream range{TokenTree::group(Delimiter::None, LexOrDie("1")),
                    TokenTree::punct('.', Spacing::Joint), TokenTree::punct('.', Spacing::Joint),
                    TokenTree::punct('='), TokenTree::group(Delimiter::None, LexOrDie("2"))};
  ParseContext ctx2;
  Cursor c2(range, ctx2);
  auto r2 = pattern(c2);
  ASSERT_TRUE(r2.ok()) << r2.error().message;
  EXPECT_EQ((*r2)->kind, NodeKind::PatRange);
  // Nothing is left over, so the second group was taken as the upper bound. Stopping after `..=`
  // would also give a PatRange, which the kind check alone would miss.
  EXPECT_TRUE(c2.at_end());
}

// Input that runs out at the top level is reported at 0:0, as no token is left to point to. Inside
// a group the closing delimiter serves instead: `S { a: }` points at the `}` in column 8.
TEST(PatTest, Errors) {
  const ErrorCase cases[] = {
      {"(a b)", "expected `,`", "1:4"},
      {"&", "unexpected end of input, expected pattern", "0:0"},
      {"S { .., a }", "expected `}`", "1:7"},
      {"S { a: }", "unexpected end of input, expected pattern", "1:8"},
      {"x @", "unexpected end of input, expected pattern", "0:0"},
      {"ref 1", "expected identifier", "1:5"},
      {"A | ", "unexpected end of input, expected pattern", "0:0"},
      {"=", "expected pattern", "1:1"},
  };
  ExpectErrors(cases, Pat);
}

// The parse must end in a nesting error instead of exhausting the stack.
TEST(PatTest, DepthIsBoundedCleanly) {
  auto deep = [](const Diagnostic& d) { return is_nesting_error(d); };
  // The invisible delimiter matters most here: group_pat keeps a group as written when its
  // contents don't parse, and would hide this error if it didn't pass it on.
  for (Delimiter d : {Delimiter::Parenthesis, Delimiter::Bracket, Delimiter::None}) {
    TokenStream ts = LexOrDie("x");
    for (int i = 0; i < 10000; ++i) ts = TokenStream{TokenTree::group(d, std::move(ts))};
    ParseContext ctx;
    Cursor c(ts, ctx);
    auto r = pattern(c);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(deep(r.error())) << r.error().message;
  }
  // References recurse without any group. `&&` is taken two at a time, so 100000 of them still ask
  // for about 50000 levels.
  Diagnostic d = ParseError(std::string(100000, '&') + "x", Pat);
  EXPECT_TRUE(deep(d)) << d.message;
}

}  // namespace
}  // namespace qv::syntax
