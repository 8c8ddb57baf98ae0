/*
 * Checks the parsing of generic parameters, where clauses, `for` binders and trait bounds, both on
 * valid text and by exact error message and position. Small wrappers turn the parser functions
 * into productions that the shared helpers can call. Where a function is meant to stop early or
 * consume nothing, the test works on a `Cursor` directly and looks at what is left.
 */
#include <gtest/gtest.h>

#include "syntax/parse_test_util.h"

namespace qv::syntax {
namespace {

using namespace qv::syntax::testing;

ErrorOr<NodeBox> Params(Cursor& c) {
  return opt_generic_params(c);
}
ErrorOr<NodeBox> Where(Cursor& c) {
  return opt_where_clause(c);
}
// Leaves `allow_plus` at its default; the case without `+` is tested directly in
// `BoundsAndAbsence`.
ErrorOr<NodeBox> Bounds(Cursor& c) {
  return type_bound_list(c);
}

// `contains` may sit anywhere in the tree, not just at the root, so a row can single out the
// nested part it is about.
struct Case {
  const char* text;
  NodeKind contains;
};

TEST(GenericsParse, ParamsRoundTrip) {
  // The kind names the feature a row is there for: `<T: (?Sized) + (for<'a> Tr<'a>)>` looks for
  // the binder, which lies inside a parenthesised bound.
  const Case cases[] = {
      {"<>", NodeKind::GenericParams},
      {"<T,>", NodeKind::TypeParam},
      {"<'a, 'b: 'a + 'c, T: Clone + 'a = u8>", NodeKind::LifetimeParam},
      {"<const N: usize = 3, const M: bool = true, const K: i8 = -1>", NodeKind::ConstParam},
      {"<const N: usize = M>", NodeKind::ConstArg},
      {"<#[cfg(x)] 'a, #[may_dangle] T: ?Sized>", NodeKind::Attr},
      {"<F: for<'a> Fn(&'a u8) -> &'a u8>", NodeKind::ForBinder},
      {"<T: ~const Tr + const Tr2 + async Fn()>", NodeKind::TypeBound},
      {"<T: (?Sized) + (for<'a> Tr<'a>)>", NodeKind::ForBinder},
      {"<T: Iterator<Item: Clone>>", NodeKind::AssocArg},
      {"<T:, U: 'static>", NodeKind::TypeBoundList},
      {"<T: Tr +>", NodeKind::TypeBound},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    NodeBox n = ParseAll(k.text, Params);
    // Skips the checks on a text that gave no tree, and the later rows still run.
    if (!n) continue;
    EXPECT_EQ(n->kind, NodeKind::GenericParams);
    EXPECT_TRUE(Contains(*n, k.contains)) << kind_name(k.contains);
  }
  NodeBox block_default = ParseAll("<const N: usize = { 1 + 2 }>", Params);
  ASSERT_TRUE(block_default);
  EXPECT_TRUE(Contains(*block_default, NodeKind::Block));
}

TEST(GenericsParse, WhereClauses) {
  const Case cases[] = {
      {"where T: Clone, 'a: 'b + 'c, for<'x> F: Fn(&'x u8), Vec<T>: Debug,", NodeKind::ForBinder},
      {"where Self: Sized", NodeKind::WherePred},
      {"where <T as Tr>::A: Copy + 'static", NodeKind::QualifiedSelf},
      {"where [T]: Sized, (A, B): Eq, &'a T: Tr, T:", NodeKind::TypeSlice},
      {"where F: for<'a> Fn(&'a u8)", NodeKind::ForBinder},
      {"where", NodeKind::WhereClause},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    NodeBox n = ParseAll(k.text, Where);
    if (!n) continue;
    EXPECT_EQ(n->kind, NodeKind::WhereClause);
    EXPECT_TRUE(Contains(*n, k.contains)) << kind_name(k.contains);
  }
  // The clause ends before the body (or `;`, `=`).
  for (const char* text : {"where T: A, {}", "where T: A;", "where T: A = u8;"}) {
    // The text goes on past the clause on purpose, so the cursor is kept in order to look at the
    // token it stopped on.
    TokenStream ts = LexOrDie(text);
    ParseContext ctx;
    Cursor c(ts, ctx);
    auto r = opt_where_clause(c);
    ASSERT_TRUE(r.ok()) << text;
    EXPECT_TRUE(c.peek_group(Delimiter::Brace) || c.peek_punct(';') || c.peek_punct('=')) << text;
  }
}

TEST(GenericsParse, BoundsAndAbsence) {
  NodeBox n = ParseAll("use<'a, T, Self> + Sized + 'b", Bounds);
  ASSERT_TRUE(n);
  EXPECT_TRUE(Contains(*n, NodeKind::UseBoundArgs));
  // The three are `use<'a, T, Self>`, `Sized` and `'b`: a lifetime counts as a bound in its own
  // right.
  EXPECT_EQ(n->children(NodeKind::TypeBound).size(), 3u);

  TokenStream ts = LexOrDie("T + 1");
  ParseContext ctx;
  Cursor c(ts, ctx);
  // Nothing of the kind: empty results, nothing consumed.
  EXPECT_FALSE(*opt_generic_params(c));
  // The star unwraps the result, and the box inside must be empty, since absence is a success and
  // not an error.
  EXPECT_FALSE(*opt_where_clause(c));
  EXPECT_FALSE(*opt_for_binder(c));
  EXPECT_EQ(c.position(), 0u);
  auto list = type_bound_list(c, false);
  ASSERT_TRUE(list.ok());
  EXPECT_EQ((*list)->elems.size(), 1u);  // `+` not taken when plus is not allowed
  EXPECT_TRUE(c.peek_punct('+'));
}

TEST(GenericsParse, Errors) {
  struct ErrCase {
    const char* text;
    // A reference, so the production it names has to outlive the table.
    const Production& p;
    const char* message;
    const char* at;
  };
  // `bound` reads a single bound rather than a list, so `3` is an error here, where a list would
  // come back empty.
  Production params = Params, where = Where, bound = [](Cursor&c) { return type_bound(c); };
  // The place is `0:0` when the input ran out, even for `where 'a`, whose message does not mention
  // the end of input.
  const ErrCase cases[] = {
      {"<T Clone>", params, "expected `,` or `>`", "1:4"},
      {"<3>", params, "expected one of: lifetime, identifier, `const`", "1:2"},
      {"<T", params, "unexpected end of input, expected `,` or `>`", "0:0"},
      {"<const N>", params, "expected `:`", "1:9"},
      {"<const fn: u8>", params, "expected identifier, found keyword `fn`", "1:8"},
      {"<T: 3>", params, "expected `,` or `>`", "1:5"},
      {"<T = >", params, "expected type", "1:6"},
      {"<'a: T>", params, "expected `,` or `>`", "1:6"},
      {"where T Clone", where, "expected `:`", "1:9"},
      {"where 'a", where, "expected `:`", "0:0"},
      {"use<3>", bound, "expected one of: lifetime, identifier, `>`", "1:5"},
      {"use<'a 'b>", bound, "expected `,` or `>`", "1:8"},
      {"(Tr u8)", bound, "unexpected token, expected `)`", "1:5"},
      {"?", bound, "unexpected end of input, expected trait", "0:0"},
      {"3", bound, "expected trait or lifetime", "1:1"},
  };
  for (const ErrCase& k : cases) {
    SCOPED_TRACE(k.text);
    Diagnostic d = ParseError(k.text, k.p);
    EXPECT_EQ(d.message, k.message);
    EXPECT_EQ(At(d), k.at);
  }
  // A missing comma between predicates ends the clause; the caller reports what follows.
  TokenStream ts = LexOrDie("where T: Tr U: X");
  ParseContext ctx;
  Cursor c(ts, ctx);
  // Succeeds with one predicate read, and the next check finds the cursor still in front of `U`.
  ASSERT_TRUE(opt_where_clause(c).ok());
  EXPECT_TRUE(c.peek_ident("U"));
}

}  // namespace
}  // namespace qv::syntax
