/*
 * Checks the item parser by lexing short Rust sources, parsing them and turning the tree back into
 * tokens, which must equal the input. Function tests also look at the shape of the tree: the order
 * of the signature's parts and the node kinds in the parameter list. Error cases compare the whole
 * message and the column it points at. The boundary cases parse several items from one cursor, so
 * an item that takes too much or too little upsets the next one. Tests of single productions set
 * up their own ParseContext and Cursor, while the others go through parse_item_fn.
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

// Equal tokens are not enough where the tree must keep source positions, so origins are compared
// as well. The loop visits top-level tokens; what lies inside groups is covered by the `a != b`
// comparison.
bool SameOrigins(const TokenStream& a, const TokenStream& b) {
  if (a.size() != b.size() || a != b) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].origin() != b[i].origin()) return false;
  }
  return true;
}

// ---- function items ----

TEST(ItemFn, ShapeOfAFullFunction) {
  TokenStream ts = LexOrDie(
      "#[inline] pub(crate) const async unsafe extern \"C\" fn f<'a, T: Copy>(&'a self, x: T) "
      "-> u8 where T: 'a { #![allow(x)] x }");
  auto r = parse_item_fn(ts);
  ASSERT_TRUE(r) << r.error().message;
  const Node& f = **r;
  EXPECT_EQ(f.kind, NodeKind::ItemFn);
  // The four elements are the attribute, the visibility, the signature and the body. The inner
  // `#![allow(x)]` belongs to the block and adds no fifth.
  ASSERT_EQ(f.elems.size(), 4u);
  EXPECT_TRUE(f.elems[0].is_node(NodeKind::Attr));
  EXPECT_TRUE(f.elems[1].is_node(NodeKind::Visibility));
  EXPECT_TRUE(f.elems[2].is_node(NodeKind::Signature));
  EXPECT_TRUE(f.elems[3].is_node(NodeKind::Block));

  const Node& sig = *f.elems[2].node;
  std::vector<std::string> shape;
  // Each element becomes one string: a node gives its kind, a group gives "()", and a bare token
  // gives its text. So `extern "C"` shows up as the single entry "Abi", while `const`, `async` and
  // `unsafe` stay separate tokens.
  for (const Element& e : sig.elems) {
    shape.push_back(e.is_node() ? kind_name(e.node->kind) : e.is_group() ? "()" : e.token.text());
  }
  EXPECT_EQ(shape, (std::vector<std::string>{"const", "async", "unsafe", "Abi", "fn", "Name",
                                             "GenericParams", "()", "RetType", "WhereClause"}));
  const Element* params = sig.group();
  ASSERT_TRUE(params);
  // The comma is kept as a token between the two parameters, which makes three children; without
  // it the tokens could not be reproduced.
  ASSERT_EQ(params->children.size(), 3u);
  EXPECT_TRUE(params->children[0].is_node(NodeKind::Receiver));
  EXPECT_TRUE(params->children[1].is_punct(','));
  EXPECT_TRUE(params->children[2].is_node(NodeKind::FnParam));
  EXPECT_TRUE(SameOrigins(to_tokens(f), ts));
}

// Every form of parameter list: the kinds of the nodes inside the parentheses.
struct ParamsCase {
  const char* params;
  // Commas are left out here, so a trailing comma in the source does not change the expected list.
  std::vector<NodeKind> kinds;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the parameter source in
// failure reports in place of raw bytes, so it has to stay in the namespace of ParamsCase.
void PrintTo(const ParamsCase& tc, std::ostream* os) {
  *os << tc.params;
}

class FnParams : public ::testing::TestWithParam<ParamsCase> {};

TEST_P(FnParams, KindsAndRoundTrip) {
  std::string src = std::string("fn f(") + GetParam().params + ") {}";
  TokenStream ts = LexOrDie(src);
  auto r = parse_item_fn(ts);
  ASSERT_TRUE(r) << src << ": " << r.error().message;
  const Node* sig = (*r)->child(NodeKind::Signature);
  ASSERT_TRUE(sig);
  std::vector<NodeKind> kinds;
  // Skipping whatever is not a node drops the commas, so `&'a mut self,` yields one Receiver.
  for (const Element& e : sig->group()->children) {
    if (e.is_node()) kinds.push_back(e.node->kind);
  }
  EXPECT_EQ(kinds, GetParam().kinds) << src;
  EXPECT_TRUE(SameOrigins(to_tokens(**r), ts)) << src;
}

constexpr NodeKind R = NodeKind::Receiver, P = NodeKind::FnParam, V = NodeKind::Variadic;

// Several rows sit on the border between two readings. `self::A(x): self::A` is a named parameter,
// because at_receiver refuses a `self` followed by `::`. In `&self, u8, &str` the text `u8` reads
// as a pattern, but no `:` follows, so fn_param goes back and reads it as a type. `_: u8` next to
// anonymous types must still be taken as a pattern with a type. A bare `...` and `args: ...` both
// give Variadic.
INSTANTIATE_TEST_SUITE_P(
    Item, FnParams,
    ::testing::Values(
        ParamsCase{"", {}}, ParamsCase{"self", {R}}, ParamsCase{"mut self", {R}},
        ParamsCase{"&self", {R}}, ParamsCase{"&mut self", {R}}, ParamsCase{"&'a self", {R}},
        ParamsCase{"&'a mut self,", {R}}, ParamsCase{"self: Box<Self>", {R}},
        ParamsCase{"mut self: Pin<&mut Self>", {R}},
        ParamsCase{"#[cfg(a)] #[b] &self, #[c] x: u8", {R, P}},
        ParamsCase{"self::A(x): self::A", {P}},
        ParamsCase{"(a, b): (u8, u8), S { x, .. }: S, _: u8, mut y: impl Fn() -> u8", {P, P, P, P}},
        ParamsCase{"&(a, b): &(u8, u8), [x, ..]: [u8; 3], ref z: T", {P, P, P}},
        ParamsCase{"fmt: *const u8, ...", {P, V}}, ParamsCase{"fmt: *const u8, args: ...", {P, V}},
        ParamsCase{"fmt: *const u8, #[a] ...", {P, V}},
        // anonymous parameters of edition-2015 trait methods
        ParamsCase{"self, W", {R, P}}, ParamsCase{"&self, u8, &str", {R, P, P}},
        ParamsCase{"#[a] Vec<u8>, [u8; 4], (u8, u16), fn(u8) -> u8", {P, P, P, P}},
        ParamsCase{"<T as X>::Y, &'a mut T, _: u8, dyn::A, Box<dyn B>,", {P, P, P, P, P}}));

// An anonymous parameter is its attributes and its type: no pattern, no `:`.
TEST(ItemFn, AnonymousParameterShape) {
  auto r = parse_item_fn(LexOrDie("fn pair(&self, #[a] u8, x: &str) {}"));
  ASSERT_TRUE(r) << r.error().message;
  std::vector<const Node*> params;
  // The filter passes over the `&self` receiver and the commas, which leaves the anonymous `u8`
  // first and the named `x` second.
  for (const Element& e : (*r)->child(NodeKind::Signature)->group()->children)
    if (e.is_node(NodeKind::FnParam)) params.push_back(e.node.get());
  ASSERT_EQ(params.size(), 2u);
  ASSERT_EQ(params[0]->elems.size(), 2u);
  EXPECT_TRUE(params[0]->elems[0].is_node(NodeKind::Attr));
  EXPECT_TRUE(params[0]->elems[1].is_node(NodeKind::TypePath));
  EXPECT_EQ(params[0]->first_node(Category::Pat), nullptr);
  EXPECT_TRUE(params[1]->first_node(Category::Pat));
}

TEST(ItemFn, Qualifiers) {
  // The list covers the optional words before `fn` alone and combined, in the order signature
  // reads them: `default`, `const`, `async`, `unsafe` or `safe`, then the ABI. The raw identifier
  // `r#match` must pass as a function name although `match` is a keyword.
  for (const char* src :
       {"fn f() {}", "const fn f() {}", "async fn f() {}", "unsafe fn f() {}", "extern fn f() {}",
        "extern \"C\" fn f() {}", "pub const unsafe extern \"C-unwind\" fn f() {}",
        "default fn f() {}", "default unsafe fn f() {}", "safe fn f() {}",
        "pub(in a::b) async unsafe fn f() {}", "fn r#match() {}"}) {
    TokenStream ts = LexOrDie(src);
    auto r = parse_item_fn(ts);
    ASSERT_TRUE(r) << src << ": " << r.error().message;
    EXPECT_TRUE(SameOrigins(to_tokens(**r), ts)) << src;
  }
}

// macro_rules passes `$vis` as an invisible group, empty for no visibility.
TEST(ItemFn, VisibilityInAnInvisibleGroup) {
  for (const char* vis : {"pub(crate)", ""}) {
    TokenStream ts;
    // Invisible delimiters have no spelling in source text, so the group is built by hand around
    // the lexed visibility.
    ts.push(TokenTree::group(Delimiter::None, LexOrDie(vis)));
    ts.append(LexOrDie("fn f() {}"));
    auto r = parse_item_fn(ts);
    ASSERT_TRUE(r) << vis << ": " << r.error().message;
    // The empty group must produce a Visibility node too; if it were dropped, the token comparison
    // below would come out one group short.
    EXPECT_TRUE((*r)->child(NodeKind::Visibility)) << vis;
    EXPECT_EQ(to_tokens(**r), ts) << vis;

    ParseContext ctx;
    Cursor c(ts, ctx);
    // A fresh cursor still stands before the group, so this checks that the group is recognised by
    // looking past it to the `fn`.
    EXPECT_TRUE(at_item_start(c)) << vis;
  }
}

// `$vis` straight to the visibility production, as the function model's tolerant parse does;
// and `$body:block`, an invisible group around the braces.
TEST(ItemFn, MacroRulesFragments) {
  // Nothing follows the group here, so at_vis_group, which wants an item after it, would answer
  // no; opt_visibility has to read the group by itself.
  TokenStream vis;
  vis.push(TokenTree::group(Delimiter::None, LexOrDie("pub(super)")));
  ParseContext ctx;
  Cursor c(vis, ctx);
  auto v = opt_visibility(c);
  // The first test rules out an error and the second an empty NodeBox, which would mean that no
  // visibility was found.
  ASSERT_TRUE(v && *v);
  EXPECT_TRUE(c.at_end());

  TokenStream ts = LexOrDie("fn f() -> u8");
  ts.push(TokenTree::group(Delimiter::None, LexOrDie("{ 1 }")));
  auto r = parse_item_fn(ts);
  ASSERT_TRUE(r) << r.error().message;
  const Node* body = (*r)->child(NodeKind::Block);
  ASSERT_TRUE(body);
  // The block's own group must be the braces, not the invisible group around them.
  EXPECT_TRUE(body->group()->token.is_group(Delimiter::Brace));

  // Edition-2015 code calls `try!` in expressions.
  auto old =
      parse_item_fn(LexOrDie("fn g() -> Result<u8, E> { let x = try!(h()); Ok(x + try!(h())) }"));
  ASSERT_TRUE(old) << old.error().message;
}

// The signature parses alone, leaving the body for the caller (the tolerant function model).
TEST(ItemFn, SignatureAlone) {
  // The body is not valid Rust on purpose: the test passes only if signature stops at the brace
  // without parsing what is inside. The where clause ends there because at_pred_start refuses a
  // brace group.
  TokenStream ts = LexOrDie("fn f<T>(x: T) -> T where T: Copy { let = ; }");
  ParseContext ctx;
  Cursor c(ts, ctx);
  auto sig = signature(c);
  ASSERT_TRUE(sig) << sig.error().message;
  EXPECT_EQ((*sig)->kind, NodeKind::Signature);
  ASSERT_TRUE(c.peek_group(Delimiter::Brace));
  c.bump();
  EXPECT_TRUE(c.at_end());
  // parse_item_fn turns a set `unread` into an error even after a complete parse, so a signature
  // read alone must leave it unset.
  EXPECT_FALSE(ctx.unread);
}

struct FnErrorCase {
  const char* src;
  const char* message;
  uint32_t column;  // 0: at the call site
};
void PrintTo(const FnErrorCase& tc, std::ostream* os) {
  *os << tc.src;
}

class FnErrors : public ::testing::TestWithParam<FnErrorCase> {};

// The message is compared in full, so rewording an error in the parser means changing the table
// below as well.
TEST_P(FnErrors, MessageAndPlace) {
  const FnErrorCase& tc = GetParam();
  auto r = parse_item_fn(LexOrDie(tc.src));
  ASSERT_FALSE(r) << tc.src;
  EXPECT_EQ(r.error().message, tc.message) << tc.src;
  EXPECT_EQ(r.error().start.column, tc.column) << tc.src;
}

// Columns count from 1: in `fn f(a b) {}` the `b` stands at column 8. There `a` reads as a pattern
// without a `:`, and as a type it does not end the parameter, so the missing `:` is reported. In
// `fn f(mut a) {}` the parameter list ends after `a`, and the error lands on the closing
// parenthesis at column 11. `fn f();` fails because parse_item_fn requires a body.
INSTANTIATE_TEST_SUITE_P(Item, FnErrors,
                         ::testing::Values(
                             // a missing body: what the function model reports as well
                             FnErrorCase{"fn f();", "expected curly braces", 7},
                             FnErrorCase{"fn f()", "unexpected end of input, expected curly braces",
                                         0},
                             FnErrorCase{"fn f() -> u8 x", "expected curly braces", 14},
                             FnErrorCase{"fn f() {} x", "unexpected token", 11},
                             FnErrorCase{"fn f() {} fn g() {}", "unexpected token", 11},
                             FnErrorCase{"struct S;", "expected `fn`", 1},
                             FnErrorCase{"pub", "unexpected end of input, expected `fn`", 0},
                             FnErrorCase{"fn {}", "expected identifier", 4},
                             FnErrorCase{"fn f {}", "expected parentheses", 6},
                             // inside the parentheses, the end of input is the closing parenthesis
                             FnErrorCase{"fn f(a b) {}", "expected `:`", 8},
                             FnErrorCase{"fn f(mut a) {}", "expected `:`", 11},
                             FnErrorCase{"fn f(a: u8 b: u8) {}", "expected `,`", 12}));

// ---- verbatim items: exact boundaries ----

// Each case is a sequence of items; parsing them one after another must end each item
// exactly where the next begins.
class ItemBoundaries : public ::testing::TestWithParam<std::vector<const char*>> {};

// The sources are joined by newlines and read through one cursor. The test reads the outer
// attributes itself, since item takes them as an argument and puts them first in its node.
TEST_P(ItemBoundaries, OneItemEach) {
  std::string src;
  for (const char* it : GetParam()) src += std::string(it) + "\n";
  TokenStream ts = LexOrDie(src);
  ParseContext ctx;
  Cursor c(ts, ctx);
  TokenStream all;
  for (const char* expected : GetParam()) {
    std::vector<Element> attrs;
    ASSERT_TRUE(outer_attrs(c, attrs));
    auto r = item(c, std::move(attrs));
    ASSERT_TRUE(r) << expected << ": " << r.error().message;
    TokenStream printed = to_tokens(**r);
    // The expected text is lexed on its own, so its positions differ from those in the joined
    // source; origins are therefore checked at the end, on all the printed tokens together.
    EXPECT_EQ(printed, LexOrDie(expected)) << expected << "\n  got: " << printed.to_string();
    all.append(printed);
  }
  EXPECT_TRUE(c.at_end());
  EXPECT_TRUE(SameOrigins(all, ts));
}

// Rows are grouped by how an item closes. `const X: T = { 1 };` must run past its braces to the
// `;`. In `struct S<const N: usize = { 3 }>;` the brace comes at angle depth 1, so it is not taken
// for a body. `m! { fn x() {} }` ends at its braces, whereas `a::b!(x);` needs the `;`. The
// bodiless functions pass here because item, unlike parse_item_fn, does not demand a body.
INSTANTIATE_TEST_SUITE_P(
    Item, ItemBoundaries,
    ::testing::Values(
        std::vector<const char*>{"const X: T = { 1 };", "struct S(u8);", "struct S { }",
                                 "impl<T> A for B<T> where T: C {}", "fn f() {}"},
        std::vector<const char*>{"struct S;", "struct S(u8) where u8: Copy;",
                                 "struct S<T = [u8; 3]> where T: Fn() -> u8 { x: T }",
                                 "struct S<const N: usize = { 3 }>;", "enum E { A = { 1 }, B }"},
        std::vector<const char*>{"#[derive(Debug)] pub(crate) union U { a: u8 }",
                                 "pub use a::{b, c::{d, e}};", "use ::std;", "extern crate alloc;",
                                 "extern crate self as me;"},
        std::vector<const char*>{"static X: [u8; 2] = [0; 2];", "static mut Y: fn() = || {};",
                                 "type A<T> = B<{ N }>;", "const _: () = ();"},
        std::vector<const char*>{"trait T: A<B = u8> { fn f(&self); fn g() {} }",
                                 "unsafe trait U {}", "auto trait Z {}", "unsafe auto trait W {}",
                                 "trait Alias = A + B;"},
        std::vector<const char*>{"impl A { pub fn f(&self) {} const X: u8 = 1; }",
                                 "unsafe impl Send for S {}", "impl !Sync for S {}",
                                 "impl<T> const A for T {}", "default impl<T> A for T {}"},
        std::vector<const char*>{"mod m;", "pub mod n { fn f() {} }",
                                 "unsafe extern \"C\" { safe fn f(); }", "extern { static X: u8; }",
                                 "extern \"C\" { fn g(...); }"},
        std::vector<const char*>{"macro_rules! m { ($x:expr) => { $x }; }",
                                 "macro_rules! n ( () => {} );", "macro_rules! o [ () => {} ];",
                                 "m! { fn x() {} }", "a::b!(x);", "c![y];",
                                 "macro m($x:expr) { $x }"},
        // bodiless functions, as in traits and extern blocks
        std::vector<const char*>{"fn f(&self) -> u8;", "async fn g();",
                                 "fn h<T>() where T: Copy;"}));

// `x` is an identifier, but no `!` follows it, so it does not pass as a macro call either and item
// reports the plain error.
TEST(Item, NotAnItem) {
  TokenStream ts = LexOrDie("x + 1");
  ParseContext ctx;
  Cursor c(ts, ctx);
  EXPECT_FALSE(at_item_start(c));
  auto r = item(c, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "expected item");
}

// One source per way of ending: `struct S` meets neither a body nor a `;`, `const X: u8 = 1` lacks
// its `;`, and `m!(x)` needs one because its delimiters are not braces.
TEST(Item, UnclosedVerbatimItem) {
  for (const char* src : {"struct S", "const X: u8 = 1", "m!(x)"}) {
    TokenStream ts = LexOrDie(src);
    ParseContext ctx;
    Cursor c(ts, ctx);
    EXPECT_FALSE(item(c, {})) << src;
  }
}

}  // namespace
}  // namespace qv::syntax
