/*
 * Runs block_contents over short snippets and checks where each statement ends, what kind it gets
 * and whether printing the tree gives the input back. ParseBlockContents does the work for all the
 * tests and returns a Parsed, which holds either an error or the kinds and the round-trip result.
 * Two tables feed it, one of snippets that parse and one of snippets that fail with a given
 * message and column. Separate tests cover deep nesting and invisible groups, for which a line of
 * source text is not enough.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/lexer.h"
#include "syntax/parse_test_util.h"
#include "syntax/parser.h"

namespace qv::syntax {
namespace {

using testing::LexOrDie;

// The kinds of the elements of a block's contents, and whether printing them gives back the
// input trees themselves.
struct Parsed {
  std::vector<std::string> kinds;
  // Stays false when parsing fails, because ParseBlockContents returns before it prints anything.
  bool round_trip = false;
  std::optional<Diagnostic> error;
};

Parsed ParseBlockContents(const TokenStream& ts) {
  Parsed p;
  // A fresh context keeps its default depth limit, like the first pass of parse_shallow_then_deep;
  // no second pass on a large stack follows here.
  ParseContext ctx;
  Cursor c(ts, ctx);
  std::vector<Element> out;
  auto r = block_contents(c, out);
  if (!r) {
    p.error = r.error();
    return p;
  }
  for (const Element& e : out) {
    if (!e.is_node()) {
      // No table row expects `token`, so a bare token left among the statements fails the
      // comparison of kinds.
      p.kinds.push_back("token");
      continue;
    }
    std::string k = kind_name(e.node->kind);
    // A statement holding an item: name the item too.
    if (e.node->kind == NodeKind::StmtItem && e.node->first_node())
      k += std::string("(") + kind_name(e.node->first_node()->kind) + ")";
    p.kinds.push_back(k);
  }
  TokenStream printed;
  print(out, printed);
  // Equal streams may still hold trees made anew, so the origins are compared as well. The loop
  // covers the top-level trees and stops at the first mismatch; the size check comes first to keep
  // `printed[i]` in range.
  p.round_trip = printed == ts && printed.size() == ts.size();
  for (size_t i = 0; p.round_trip && i < ts.size(); ++i)
    p.round_trip = printed[i].origin() == ts[i].origin();
  return p;
}

struct StmtCase {
  const char* src;
  std::vector<std::string> kinds;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StmtCase. Failures then show the snippet and not the bytes of the struct.
void PrintTo(const StmtCase& tc, std::ostream* os) {
  *os << tc.src;
}

class StmtBoundaries : public ::testing::TestWithParam<StmtCase> {};

TEST_P(StmtBoundaries, KindsAndRoundTrip) {
  const StmtCase& tc = GetParam();
  TokenStream ts = LexOrDie(tc.src);
  Parsed p = ParseBlockContents(ts);
  // Must come before the other checks: after an error the kinds are empty and would only add a
  // misleading second failure.
  ASSERT_FALSE(p.error) << tc.src << ": " << p.error->message << " at " << p.error->start.line
                        << ":" << p.error->start.column;
  EXPECT_EQ(p.kinds, tc.kinds) << tc.src;
  EXPECT_TRUE(p.round_trip) << tc.src;
}

// The name in parentheses is the one ParseBlockContents adds for the item inside a StmtItem. In
// the table below functions come out as ItemFn and other items as ItemVerbatim.
const std::string kLet = "StmtLet", kExpr = "StmtExpr", kMac = "StmtMacro", kEmpty = "StmtEmpty",
                  kFn = "StmtItem(ItemFn)", kVerb = "StmtItem(ItemVerbatim)", kAttr = "Attr";

// Two rows show how near the boundaries lie. In `m!{} x` the braces end the macro statement, as
// neither `.` nor `?` follows, and `x` is a second statement; in `m![a] + 1;` the brackets do not,
// so the call is read again as the start of one StmtExpr. A `;` right after a statement belongs to
// it, so `if a {}; x` gives two kinds with no StmtEmpty, while `;; x;` starts with two of them.
INSTANTIATE_TEST_SUITE_P(
    Stmt, StmtBoundaries,
    ::testing::Values(
        // let, with every optional part
        StmtCase{"let x;", {kLet}}, StmtCase{"let x: u8;", {kLet}},
        StmtCase{"let (a, mut b): (u8, u8) = (1, 2);", {kLet}},
        StmtCase{"let x = match y {}; x", {kLet, kExpr}},
        StmtCase{"let Some(x) = y else { return; }; x", {kLet, kExpr}},
        StmtCase{"let Ok(x) | Err(x) = r;", {kLet}},
        StmtCase{"#[allow(unused)] let x = 1;", {kLet}},
        // a block-like expression ends its statement without `;`
        StmtCase{"if a {} -1", {kExpr, kExpr}}, StmtCase{"{ 1 } - 1", {kExpr, kExpr}},
        StmtCase{"match x {} *y = 1;", {kExpr, kExpr}},
        StmtCase{"loop {} while x {} for a in b {} 'a: loop {} unsafe {} const { 1 }",
                 {kExpr, kExpr, kExpr, kExpr, kExpr, kExpr}},
        StmtCase{"if a {}; x", {kExpr, kExpr}},
        StmtCase{"if a { 1 } else { 2 }.to_string(); x", {kExpr, kExpr}},
        StmtCase{"x = 1; y", {kExpr, kExpr}}, StmtCase{"f()", {kExpr}},
        StmtCase{"#[cfg(a)] f(); #[cfg(b)] { }", {kExpr, kExpr}},
        // macros: statements, or the start of an expression
        StmtCase{"m!(a); m![b]; m!{c} m!{d};", {kMac, kMac, kMac, kMac}},
        StmtCase{"m!{} x", {kMac, kExpr}}, StmtCase{"a::b!(x)", {kMac}},
        StmtCase{"m!(a).b(); m![a] + 1; m!{a}.b(); m!{a}?;", {kExpr, kExpr, kExpr, kExpr}},
        StmtCase{"a != b", {kExpr}},
        StmtCase{"while !(*p).is_null() {} if !(a) {} return !(b)", {kExpr, kExpr, kExpr}},
        StmtCase{"self::m!(); crate::m!{} super::m![]; r#try!(x); try!(y)",
                 {kMac, kMac, kMac, kMac, kMac}},
        // items
        StmtCase{"fn f() {} struct S; x", {kFn, kVerb, kExpr}},
        StmtCase{"pub(crate) fn f() {} async fn g() {} const unsafe fn h() {}", {kFn, kFn, kFn}},
        StmtCase{"unsafe fn g() {} unsafe impl A for B {} unsafe {}", {kFn, kVerb, kExpr}},
        StmtCase{"extern crate a; extern \"C\" { fn f(); } use a::{b, c}; extern \"C\" fn g() {}",
                 {kVerb, kVerb, kVerb, kFn}},
        StmtCase{"const X: u8 = { 1 }; const _: () = (); static mut Y: u8 = 0;",
                 {kVerb, kVerb, kVerb}},
        StmtCase{"macro_rules! m { () => {} } m!();", {kVerb, kMac}},
        StmtCase{"macro_rules! m ( () => {} ); x", {kVerb, kExpr}},
        StmtCase{"impl<T> A for B<T> where T: Fn() -> u8 {} trait T: X {}", {kVerb, kVerb}},
        StmtCase{"struct S<const N: usize = { 3 }>; enum E { A = { 1 } } type A = B;",
                 {kVerb, kVerb, kVerb}},
        StmtCase{"#[derive(Clone)] struct S(u8); mod m {} mod n;", {kVerb, kVerb, kVerb}},
        // contextual keywords used as plain names
        StmtCase{"union U { a: u8 } union.x; default.x; safe(1); auto",
                 {kVerb, kExpr, kExpr, kExpr, kExpr}},
        // inner attributes come first; empty statements
        StmtCase{"#![allow(x)] #![deny(y)] x", {kAttr, kAttr, kExpr}},
        StmtCase{";; x;", {kEmpty, kEmpty, kExpr}}, StmtCase{"", {}}));

struct ErrorCase {
  const char* src;
  const char* message;
  uint32_t column;  // 0: at the end of the input (call site)
};
void PrintTo(const ErrorCase& tc, std::ostream* os) {
  *os << tc.src;
}

class StmtErrors : public ::testing::TestWithParam<ErrorCase> {};

// The column is that of the token found where another was expected, counted from 1: in `let x = 1
// y` the `y` stands at 11. For `m!(x) y` the parentheses do not end a statement, so the call is
// read as an expression and the missing `;` is reported at `y`, column 7.
TEST_P(StmtErrors, MessageAndPlace) {
  const ErrorCase& tc = GetParam();
  TokenStream ts = LexOrDie(tc.src);
  Parsed p = ParseBlockContents(ts);
  ASSERT_TRUE(p.error) << tc.src;
  EXPECT_EQ(p.error->message, tc.message) << tc.src;
  EXPECT_EQ(p.error->start.column, tc.column) << tc.src;
}

INSTANTIATE_TEST_SUITE_P(
    Stmt, StmtErrors,
    ::testing::Values(ErrorCase{"a b", "expected `;`", 3},
                      ErrorCase{"let x = 1", "expected `;`", 0},
                      ErrorCase{"let x = 1 y", "expected `;`", 11},
                      ErrorCase{"let Some(x) = y else return;", "expected curly braces", 22},
                      ErrorCase{"#[a]", "expected statement after outer attribute", 0},
                      ErrorCase{"m!(x) y", "expected `;`", 7}));

// Blocks nest through statements; a deep nesting is refused, not a stack overflow.
TEST(Stmt, DeepNestingIsAnError) {
  std::string src;
  // The braces are balanced, so the text lexes and the refusal has to come from the parser's depth
  // guard.
  for (int i = 0; i < 1000; ++i) src += "{ ";
  for (int i = 0; i < 1000; ++i) src += "} ";
  TokenStream ts = LexOrDie(src);
  Parsed p = ParseBlockContents(ts);
  ASSERT_TRUE(p.error);
  EXPECT_NE(p.error->message.find("nested too deeply"), std::string::npos) << p.error->message;
}

// An invisible group (a macro_rules `$e:expr` or `$s:stmt`) in statement position.
TEST(Stmt, InvisibleGroups) {
  TokenStream e = LexOrDie("a.f(1)");
  TokenStream s = LexOrDie("let x = 1");
  TokenStream ts;
  // Built tree by tree, since source text has no way to write a Delimiter::None group.
  ts.push(TokenTree::group(Delimiter::None, e));
  ts.push(TokenTree::punct(';'));
  ts.push(TokenTree::group(Delimiter::None, s));
  ts.push(TokenTree::punct(';'));
  Parsed p = ParseBlockContents(ts);
  ASSERT_FALSE(p.error) << p.error->message;
  ASSERT_EQ(p.kinds.size(), 2u);
  // `a.f(1)` reads as an expression, so group_stmt moves past the group and the `;` after it joins
  // the same StmtExpr.
  EXPECT_EQ(p.kinds[0], kExpr);
  // The group itself has to survive printing: its bare contents would be four trees, `a`, `.`, `f`
  // and `(1)`, in place of one.
  EXPECT_TRUE(p.round_trip);
}

}  // namespace
}  // namespace qv::syntax
