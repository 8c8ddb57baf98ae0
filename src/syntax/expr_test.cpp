/*
 * Tests the expression parser by giving it source text or hand-built token trees and checking the
 * root node's kind, how operands grouped, how many tokens were consumed, and what error came back.
 * Grouping is checked through Render, which walks a parsed tree together with RenderElems and puts
 * parentheses around compound nodes, so that one expected string pins down the whole shape. Most
 * cases sit in tables that go through shared helpers with Expr as the parser to run. Tests that
 * need the cursor or invisible groups build the TokenStream, ParseContext and Cursor themselves.
 * The last tests cover error positions and the limit on tree height.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "syntax/parse_test_util.h"

namespace qv::syntax {
namespace {

using testing::At;
using testing::ErrorCase;
using testing::ExpectErrors;
using testing::ExpectKinds;
using testing::KindCase;
using testing::LexOrDie;
using testing::ParseAll;
using testing::ParseError;

// Adapts expr to the one-argument form that the table helpers and ParseAll call; expr itself can
// also take restrictions.
ErrorOr<NodeBox> Expr(Cursor& c) {
  return expr(c);
}
// The second flag turns on the statement rule, under which a leading block-like expression ends
// the parse. The first stays off.
ErrorOr<NodeBox> StmtExpr(Cursor& c) {
  return expr(c, ExprRestrictions{false, true});
}

// ---- a fully parenthesised rendering of a tree, to see how it grouped ----

bool Grouping(NodeKind k) {
  // Kinds listed here get their own parentheses in Render. The rest print bare, so `return a + b`
  // comes out as `return (a + b)`: the return adds none, the binary inside does. Adding a kind
  // here changes the expected strings in the tables below.
  switch (k) {
    case NodeKind::ExprBinary:
    case NodeKind::ExprAssign:
    case NodeKind::ExprAssignOp:
    case NodeKind::ExprCast:
    case NodeKind::ExprRange:
    case NodeKind::ExprUnary:
    case NodeKind::ExprRef:
    case NodeKind::ExprTry:
    case NodeKind::ExprField:
    case NodeKind::ExprMethodCall:
    case NodeKind::ExprCall:
    case NodeKind::ExprIndex:
    case NodeKind::ExprAwait:
    case NodeKind::ExprLet:
    case NodeKind::ExprClosure:
      return true;
    default:
      return false;
  }
}

// Postfix and prefix forms print without spaces: `a.b()`, `x?`, `-a`.
bool Tight(NodeKind k) {
  // This affects just the pieces a node holds directly, since child expressions pick their own
  // spacing. In `|x| x + 1` the closure is tight and the sum is not, which gives `(|x|(x + 1))`.
  switch (k) {
    case NodeKind::ExprTry:
    case NodeKind::ExprField:
    case NodeKind::ExprMethodCall:
    case NodeKind::ExprCall:
    case NodeKind::ExprIndex:
    case NodeKind::ExprAwait:
    case NodeKind::ExprUnary:
    case NodeKind::ExprRef:
    case NodeKind::ExprRange:
    case NodeKind::ExprClosure:
      return true;
    default:
      return false;
  }
}

// Declared ahead because RenderElems and Render call each other.
std::string Render(const Node& n);

// Works in two passes: first each element becomes a piece of text, with some pieces merged into
// the one before, then the pieces are joined with or without spaces according to `tight`.
std::string RenderElems(const std::vector<Element>& elems, bool tight) {
  std::vector<std::string> pieces;
  bool glue = false;  // the previous piece was a joint punct
  for (const Element& e : elems) {
    std::string s;
    if (e.is_node()) {
      // Only expression nodes recurse into Render. Other nodes, such as the type in a cast, are
      // printed from their tokens and show no grouping, hence `* const u8` in the expected text.
      s = category_of(e.node->kind) == Category::Expr ? Render(*e.node)
                                                      : to_tokens(*e.node).to_string();
    } else if (e.is_group()) {
      // Parentheses are the default, so an invisible group also prints as `(...)`. That is where
      // the extra pair in `(((a + b)) * c)` comes from.
      const char* open = "(";
      const char* close = ")";
      if (e.token.delimiter() == Delimiter::Bracket) open = "[", close = "]";
      if (e.token.delimiter() == Delimiter::Brace) open = "{", close = "}";
      // Contents of a group are spaced normally even when the parent is tight: a call prints its
      // callee and argument list together but still separates the arguments.
      s = std::string(open) + RenderElems(e.children, false) + close;
    } else {
      s = e.token.to_string();
    }
    bool punct = e.is_token() && e.token.is_punct();
    // Puncts of one operator are separate tokens, so `<` marked joint followed by `<` is merged
    // back into `<<`. Commas and semicolons attach to whatever precedes them. The empty check
    // protects `back()` when a comma or semicolon comes first.
    if (((glue && punct) || s == "," || s == ";") && !pieces.empty()) {
      pieces.back() += s;
    } else {
      pieces.push_back(s);
    }
    // A node or group resets this, so glue joins only neighbouring tokens. In `a <- b` the `<` is
    // followed by a unary node, not a punct, and the result stays `(a < (-b))`.
    glue = punct && e.token.spacing() == Spacing::Joint;
  }
  // The cast matters because isalnum is undefined for negative char values.
  auto word = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
  std::string out;
  for (const std::string& p : pieces) {
    // Tight output still needs a space between two word characters: `&mut x` would otherwise
    // become `&mutx`. With `&mut a.b` the operand starts with a parenthesis, so no space is added.
    if (!out.empty() && (!tight || (word(out.back()) && word(p.front())))) out += ' ';
    out += p;
  }
  return out;
}

std::string Render(const Node& n) {
  // For `-a.b()?` the call renders as `(a.b())`, the try wraps it as `((a.b())?)`, and the unary
  // gives `(-((a.b())?))`.
  std::string inner = RenderElems(n.elems, Tight(n.kind));
  return Grouping(n.kind) ? "(" + inner + ")" : inner;
}

TEST(ExprTest, ParsesAndPrintsEveryForm) {
  // The kind is that of the outermost node, which makes some rows precedence checks too: `box 1 +
  // 2` is a binary, so `box` takes only the `1`, while `break 'a x + 1` is a break that takes the
  // whole sum. Near twins guard keyword handling: `fut.await` is an await but `x.r#await` a field,
  // and a lone `&raw` is a reference to a path named `raw`.
  const KindCase cases[] = {
      {"1", NodeKind::ExprLit},
      {"b'a'", NodeKind::ExprLit},
      {"c\"x\"", NodeKind::ExprLit},
      {"true", NodeKind::ExprLit},
      {"a::b::<u8>::c", NodeKind::ExprPath},
      {"<T as Tr>::C", NodeKind::ExprPath},
      {"<[u8]>::len", NodeKind::ExprPath},
      {"self", NodeKind::ExprPath},
      {"r#match", NodeKind::ExprPath},
      // Unstable forms the standard library uses; the compiler judges them, we must not fail.
      {"try { a? }", NodeKind::ExprBlock},
      {"box 1 + 2", NodeKind::ExprBinary},
      {"try!(x)", NodeKind::ExprMacro},
      {"x.f::<u8, _>(1, 2,)", NodeKind::ExprMethodCall},
      {"x.0", NodeKind::ExprField},
      {"x.0.1", NodeKind::ExprField},
      {"x.r#await", NodeKind::ExprField},
      {"f()", NodeKind::ExprCall},
      {"a[i]", NodeKind::ExprIndex},
      {"!a", NodeKind::ExprUnary},
      {"a <<= 1", NodeKind::ExprAssignOp},
      {"a = 1", NodeKind::ExprAssign},
      {"x as *const u8", NodeKind::ExprCast},
      {"a..b", NodeKind::ExprRange},
      {"a..", NodeKind::ExprRange},
      {"..b", NodeKind::ExprRange},
      {"..=b", NodeKind::ExprRange},
      {"..", NodeKind::ExprRange},
      {"f()?", NodeKind::ExprTry},
      {"fut.await", NodeKind::ExprAwait},
      {"&mut x", NodeKind::ExprRef},
      {"&raw const x", NodeKind::ExprRef},
      {"&raw mut x", NodeKind::ExprRef},
      {"&raw", NodeKind::ExprRef},
      {"&&x", NodeKind::ExprRef},
      {"|| 1", NodeKind::ExprClosure},
      {"|a, (b, c): (u8, u8), &d| a", NodeKind::ExprClosure},
      {"move |x: u8| -> u8 { x }", NodeKind::ExprClosure},
      {"async move || {}", NodeKind::ExprClosure},
      {"async |x| x", NodeKind::ExprClosure},
      {"static || {}", NodeKind::ExprClosure},
      {"|#[cfg(a)] x| x", NodeKind::ExprClosure},
      {"{ let a = 1; a }", NodeKind::ExprBlock},
      {"unsafe { f() }", NodeKind::ExprBlock},
      {"const { 1 + 1 }", NodeKind::ExprBlock},
      {"'a: { break 'a 1 }", NodeKind::ExprBlock},
      {"async {}", NodeKind::ExprAsync},
      {"async move { x.await }", NodeKind::ExprAsync},
      {"if a {} else if b {} else {}", NodeKind::ExprIf},
      {"if let Some(x) = y && x > 0 && let Ok(z) = w {}", NodeKind::ExprIf},
      {"match x { A | B if c => {} C => 1, _ => { 2 } }", NodeKind::ExprMatch},
      {"match x { #![allow(a)] #[cfg(a)] _ => 1 }", NodeKind::ExprMatch},
      {"match x {}", NodeKind::ExprMatch},
      {"while let Some(x) = it.next() {}", NodeKind::ExprWhile},
      {"'outer: while a {}", NodeKind::ExprWhile},
      {"loop { continue }", NodeKind::ExprLoop},
      {"'l: loop { break 'l; }", NodeKind::ExprLoop},
      {"for (i, x) in xs.iter().enumerate() {}", NodeKind::ExprFor},
      {"break", NodeKind::ExprBreak},
      {"break 'a", NodeKind::ExprBreak},
      {"break 'a x + 1", NodeKind::ExprBreak},
      {"continue 'a", NodeKind::ExprContinue},
      {"return", NodeKind::ExprReturn},
      {"return Err(e)", NodeKind::ExprReturn},
      {"S { a: 1, b, 0: c, ..base }", NodeKind::ExprStruct},
      {"S { .. }", NodeKind::ExprStruct},
      {"a::S::<T> { #[cfg(x)] a }", NodeKind::ExprStruct},
      {"<T as Tr>::Assoc { a }", NodeKind::ExprStruct},
      {"[a, b,]", NodeKind::ExprArray},
      {"[]", NodeKind::ExprArray},
      {"[0; N]", NodeKind::ExprRepeat},
      {"()", NodeKind::ExprTuple},
      {"(a,)", NodeKind::ExprTuple},
      {"(a, b)", NodeKind::ExprTuple},
      {"(a)", NodeKind::ExprParen},
      {"m!(a b)", NodeKind::ExprMacro},
      {"a::m![1]", NodeKind::ExprMacro},
      {"m! { x }", NodeKind::ExprMacro},
      {"_", NodeKind::ExprInfer},
      {"[a, _, ..] = x", NodeKind::ExprAssign},
      {"#[allow(x)] a", NodeKind::ExprPath},
      {"#[a] || 1", NodeKind::ExprClosure},
      {"let x = 1", NodeKind::ExprLet},
      {"f(#[cfg(a)] 1)", NodeKind::ExprCall},
  };
  ExpectKinds(cases, Expr);
}

TEST(ExprTest, TupleIndexChainKeepsTheFloatToken) {
  // `0.1` arrives as a single float token. The parser leaves it whole, so there is one field node
  // holding the path, the dot and `0.1`, not two nested fields.
  NodeBox n = ParseAll("x.0.1", Expr);
  ASSERT_TRUE(n);
  ASSERT_EQ(n->elems.size(), 3u);
  EXPECT_TRUE(n->elems[0].is_node(NodeKind::ExprPath));
  EXPECT_EQ(n->elems[2].token.text(), "0.1");
}

TEST(ExprTest, DoubleAmpersandIsTwoReferences) {
  NodeBox n = ParseAll("&&mut x", Expr);
  ASSERT_TRUE(n);
  ASSERT_EQ(n->kind, NodeKind::ExprRef);
  Node* inner = n->child(NodeKind::ExprRef);
  ASSERT_TRUE(inner);
  // The `mut` must belong to the inner reference, the one directly in front of `x`.
  EXPECT_TRUE(inner->has_ident("mut"));
  EXPECT_EQ(Render(*n), "(&(&mut x))");
}

// Pairs a source text with its expected Render output.
struct PrecCase {
  const char* text;
  const char* grouped;
};

// Each text parses in full and groups as its fully parenthesised rendering says.
template <class Cases>
void ExpectGrouping(const Cases& cases) {
  for (const PrecCase& p : cases) {
    NodeBox n = ParseAll(p.text, Expr);
    // A null node has no tree to render. Skipping it lets the remaining rows run.
    if (n) {
      EXPECT_EQ(Render(*n), p.grouped) << p.text;
    }
  }
}

TEST(ExprTest, PrecedenceAndAssociativity) {
  // From tightest to loosest the rows show postfix, unary, `as`, arithmetic, shifts, `&`, `^`,
  // `|`, comparisons, `&&`, `||`, ranges and assignment. Unlike in C, `a & b == c` groups as `((a
  // & b) == c)`. A `let` takes `b == c` as its value but stops before `&&`, which is what lets
  // conditions be chained.
  const PrecCase cases[] = {
      {"a + b * c", "(a + (b * c))"},
      {"a * b + c", "((a * b) + c)"},
      {"a - b - c", "((a - b) - c)"},
      {"a = b = c", "(a = (b = c))"},
      {"a += b -= c", "(a += (b -= c))"},
      {"-a.b()?", "(-((a.b())?))"},
      {"a as u8 as u16", "((a as u8) as u16)"},
      {"-a as u8", "((-a) as u8)"},
      {"a * b as u8", "(a * (b as u8))"},
      {"&a as *const u8", "((&a) as * const u8)"},
      {"x || y && z", "(x || (y && z))"},
      {"x && y || z", "((x && y) || z)"},
      {"&a[i]", "(&(a[i]))"},
      {"*a.b", "(*(a.b))"},
      {"!a == b", "((!a) == b)"},
      {"a == b && c != d", "((a == b) && (c != d))"},
      {"a | b ^ c & d", "(a | (b ^ (c & d)))"},
      {"a << b + c", "(a << (b + c))"},
      {"a & b == c", "((a & b) == c)"},
      {"a..b + c", "(a..(b + c))"},
      {"a + b..c", "((a + b)..c)"},
      {"a || b..c && d", "((a || b)..(c && d))"},
      {"x = a..b", "(x = (a..b))"},
      {"x = ..b", "(x = (..b))"},
      {"a..=b", "(a..=b)"},
      {"f(a)(b)[c]", "(((f(a))(b))[c])"},
      {"a.b.c()", "((a.b).c())"},
      {"x.await?.y", "(((x.await)?).y)"},
      {"*x = y + 1", "((*x) = (y + 1))"},
      {"a < b == c", "((a < b) == c)"},
      {"a % b / c * d", "(((a % b) / c) * d)"},
      {"a >> b >= c", "((a >> b) >= c)"},
      {"a ^= b | c", "(a ^= (b | c))"},
      {"|x| x + 1", "(|x|(x + 1))"},
      {"|x| a = x", "(|x|(a = x))"},
      {"let A = b && c", "((let A = b) && c)"},
      {"let A = b == c", "(let A = (b == c))"},
      {"return a + b", "return (a + b)"},
      {"&&a + b", "((&(&a)) + b)"},
      {"&mut a.b", "(&mut(a.b))"},
      {"a = -1", "(a = (-1))"},
      {"a - -b", "(a - (-b))"},
      {"a <- b", "(a < (-b))"},
  };
  ExpectGrouping(cases);
}

// No struct literal in a condition or scrutinee; inside a delimiter it is allowed again.
TEST(ExprTest, StructLiteralRestriction) {
  // In `if x == S {}` the braces must be left for the body, or the `if` would have none. The same
  // rule ends the open range in `0.. {}`. Parentheses, call arguments, brackets and blocks lift
  // the restriction, while the braces in `if let S { a }` belong to a pattern and were never
  // subject to it.
  const PrecCase cases[] = {
      {"if x == S {}", "if (x == S) {}"},
      {"match S { _ => 1 }", "match S {_ => 1}"},
      {"while x {}", "while x {}"},
      {"for x in xs {}", "for x in xs {}"},
      {"for x in 0.. {}", "for x in (0..) {}"},
      {"for x in .. {}", "for x in (..) {}"},
      {"if (S { a }) == x {}", "if ((S {a}) == x) {}"},
      {"if f(S { a }) {}", "if (f(S {a})) {}"},
      {"if [S {}][0].a {}", "if (([S {}][0]).a) {}"},
      {"if x == { S {} } {}", "if (x == {S {}}) {}"},
      {"if let S { a } = s {}", "if (let S {a} = s) {}"},
      {"if a.iter().any(|x| x == y) {}", "if ((a.iter()).any((|x|(x == y)))) {}"},
  };
  ExpectGrouping(cases);
  // Outside a condition a path followed by braces is a struct literal.
  NodeBox s = ParseAll("x == S {}", Expr);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->child(NodeKind::ExprStruct));
}

// At the start of a statement a block-like expression is the whole statement, but `.` and
// `?` continue it.
TEST(ExprTest, StatementRestriction) {
  struct Case {
    const char* text;
    NodeKind kind;
    size_t stops_at;  // tokens consumed; 0 = all
  };
  // Counts are of top-level token trees, a brace group being one: `match x {} - 1` stops after
  // `match`, `x` and `{}`. A label is two tokens, so `'a: {}` is four. In the last two rows the
  // block-like part is not at the start, so the operators after it still apply.
  const Case cases[] = {
      {"match x {} - 1", NodeKind::ExprMatch, 3},
      {"if a {} else {} * b", NodeKind::ExprIf, 5},
      {"{} [1]", NodeKind::ExprBlock, 1},
      {"unsafe {} (1)", NodeKind::ExprBlock, 2},
      {"loop {} as u8", NodeKind::ExprLoop, 2},
      {"'a: {} + 1", NodeKind::ExprBlock, 4},
      {"while a {} & b", NodeKind::ExprWhile, 3},
      {"for x in y {} | z", NodeKind::ExprFor, 5},
      {"match x {}.foo()", NodeKind::ExprMethodCall, 0},
      {"match x {}.a + 1", NodeKind::ExprBinary, 0},
      {"{ x }?", NodeKind::ExprTry, 0},
      {"a + {} - 1", NodeKind::ExprBinary, 0},
      {"x = match y {} - 1", NodeKind::ExprAssign, 0},
  };
  for (const Case& k : cases) {
    // The cursor is set up by hand because the test must see where parsing stopped, and leftover
    // tokens are expected here.
    TokenStream ts = LexOrDie(k.text);
    ParseContext ctx;
    Cursor c(ts, ctx);
    auto r = StmtExpr(c);
    ASSERT_TRUE(r.ok()) << k.text << ": " << r.error().message;
    EXPECT_EQ(kind_name((*r)->kind), std::string(kind_name(k.kind))) << k.text;
    EXPECT_EQ(c.position(), k.stops_at ? k.stops_at : ts.size()) << k.text;
  }

  // Through the statement parser: two statements.
  NodeBox b = ParseAll("{ match x {} - 1 }", [](Cursor& c) { return block(c); });
  ASSERT_TRUE(b);
  // The children are `match x {}` and `- 1`, with no separator needed between them.
  EXPECT_EQ(b->group()->children.size(), 2u);
}

TEST(ExprTest, MatchArmCommas) {
  // The four arms cover a block body without a comma, a block-like body with one, a plain body
  // with one, and a last arm without one.
  NodeBox m = ParseAll("match x { A => {} B => if a {} else {}, C => x, D => y }", Expr);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->children(NodeKind::MatchArm).size(), 4u);
  // A block-like arm body ends at its braces.
  Diagnostic d = ParseError("match x { A => {} - 1, }", Expr);
  // (`- 1` is read as the next arm's pattern.)
  EXPECT_EQ(d.message, "expected `=>`");
  // Column 22 is the comma: `- 1` was accepted as a pattern, and the comma stands where its `=>`
  // should be.
  EXPECT_EQ(At(d), "1:22");
}

TEST(ExprTest, InvisibleGroupIsOneExpression) {
  // As macro_rules hands over `$e:expr` holding `a + b`.
  TokenStream inner = LexOrDie("a + b");
  // The invisible group has no spelling in source text, so the stream has to be assembled from
  // token trees.
  TokenStream ts{TokenTree::group(Delimiter::None, inner), TokenTree::punct('*'),
                 TokenTree::ident("c")};
  ParseContext ctx;
  Cursor c(ts, ctx);
  auto r = expr(c);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_TRUE(c.at_end());
  EXPECT_EQ(Render(**r), "(((a + b)) * c)");
  ASSERT_EQ((*r)->kind, NodeKind::ExprBinary);
  Node* g = (*r)->child(NodeKind::ExprGroup);
  ASSERT_TRUE(g);
  // The contents were parsed into a node, not kept as loose tokens.
  EXPECT_TRUE(g->group()->children[0].is_node(NodeKind::ExprBinary));
  // Printed, the group comes out in parentheses: a copy of an invisible group does not group
  // for the compiler. An atom needs none.
  TokenStream printed = to_tokens(**r);
  // The three trees are the added parentheses, `*` and `c`.
  ASSERT_EQ(printed.size(), 3u);
  ASSERT_TRUE(printed[0].is_group(Delimiter::Parenthesis));
  ASSERT_EQ(printed[0].stream().size(), 1u);
  // The added parentheses wrap the original invisible group, which must come through equal to the
  // input and with its origin kept.
  EXPECT_EQ(printed[0].stream()[0], ts[0]);
  EXPECT_EQ(printed[0].stream()[0].origin(), ts[0].origin());
  TokenStream atom{TokenTree::group(Delimiter::None, LexOrDie("a.len()")), TokenTree::punct('*'),
                   TokenTree::ident("c")};
  ParseContext ctx2;
  Cursor c2(atom, ctx2);
  auto r2 = expr(c2);
  ASSERT_TRUE(r2.ok()) << r2.error().message;
  // `a.len()` needs no protection, so the printed stream equals the input exactly.
  EXPECT_EQ(to_tokens(**r2), atom);
}

TEST(ExprTest, ErrorsHaveOneMessageAndPlace) {
  // Positions are line and column counted from 1, and point at the token that could not be
  // accepted: in `(a b)` that is `b`, at 1:4. When the input simply runs out there is no such
  // token, and the place is 0:0.
  const ErrorCase cases[] = {
      {"a +", "unexpected end of input, expected expression", "0:0"},
      {"(a b)", "expected `,`", "1:4"},
      {"f(a; b)", "expected `,`", "1:4"},
      {"a[1, 2]", "expected `]`", "1:4"},
      {"x.", "unexpected end of input, expected identifier or integer", "0:0"},
      {"x.(1)", "expected identifier or integer", "1:3"},
      {"if x", "unexpected end of input, expected curly braces", "0:0"},
      {"if x {} else 1", "expected `if` or curly braces", "1:14"},
      {"match x { _ => 1 2 }", "expected `,`", "1:18"},
      {"match x { _ 1 }", "expected `=>`", "1:13"},
      {"|a b| a", "expected `,` or `|`", "1:4"},
      {"|| -> u8 1", "expected curly braces", "1:10"},
      {"x.f::<u8>", "unexpected end of input, expected parentheses", "0:0"},
      {"for x y {}", "expected `in`", "1:7"},
      {"'a: x", "expected one of: `while`, `loop`, `for`, curly braces", "1:5"},
      {"S { a: 1 b }", "expected `,`", "1:10"},
      {"S { ..a, }", "expected `}`", "1:8"},
      {"let x 1", "expected `=`", "1:7"},
      {"fn", "expected expression", "1:1"},
      {"=> 1", "expected expression", "1:1"},
  };
  ExpectErrors(cases, Expr);
}

std::string Repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// `depth` groups, one inside the other, around `inner` (built by hand: the lexer has its
// own, lower limit on nesting).
TokenStream Nest(Delimiter d, size_t depth, TokenStream inner) {
  // Each round wraps the result of the one before, so `inner` ends up in the middle, and a depth
  // of 0 returns it unchanged.
  for (size_t i = 0; i < depth; ++i) inner = TokenStream{TokenTree::group(d, std::move(inner))};
  return inner;
}

// Deep nesting and long chains stop with the nesting error instead of a deep tree.
TEST(ExprTest, DepthIsBoundedCleanly) {
  auto deep = [](const Diagnostic& d) { return is_nesting_error(d); };
  // Each delimiter opens a different kind of expression, and each of them has to hit the limit.
  for (Delimiter d :
       {Delimiter::Parenthesis, Delimiter::Bracket, Delimiter::Brace, Delimiter::None}) {
    TokenStream ts = Nest(d, 10000, LexOrDie("1"));
    ParseContext ctx;
    Cursor c(ts, ctx);
    auto r = expr(c);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(deep(r.error())) << r.error().message;
  }
  // The chains grow in different directions: `+`, `.b`, `?` and `as` deepen the tree on the left,
  // while `-`, `=`, closures and `else if` deepen it on the right. Both must end in the nesting
  // error.
  const std::string texts[] = {
      "1" + Repeat(" + 1", 100000), "a" + Repeat(".b", 100000),
      "a" + Repeat("?", 100000),    Repeat("-", 100000) + "a",
      "a" + Repeat(" = a", 100000), "a" + Repeat(" as u8", 100000),
      Repeat("|x| ", 10000) + "x",  Repeat("if a { 1 } else ", 10000) + "{ 2 }",
  };
  for (const std::string& t : texts) {
    Diagnostic d = ParseError(t, Expr);
    // Only the first 20 characters are shown, since these texts run to hundreds of thousands.
    EXPECT_TRUE(deep(d)) << t.substr(0, 20) << ": " << d.message;
  }
  // Ordinary depths are fine, and so are long chains, which the parser builds without
  // recursing: only the tree's height bounds them.
  ParseAll(Repeat("(", 100) + "1" + Repeat(")", 100), Expr);
  // This builds about 900 nested binary nodes, which must stay under the limit that the
  // 100000-term chain above exceeds.
  ParseAll("1" + Repeat(" + 1", 900), Expr);
  ParseAll("a" + Repeat(".b()", 900), Expr);
  ParseAll(Repeat("f(", 60) + "1" + Repeat(")", 60), Expr);
  // Each level is read once: nested arrays and groups parse in linear time.
  ParseAll(Repeat("[", 100) + "1" + Repeat("]", 100), Expr);
  // An array can be told from a repeat only after its first element. If a level were read again at
  // that point, the work would double with each nesting level, and 100 levels would never finish.
  ParseAll(Repeat("[0, ", 100) + "1" + Repeat("]", 100), Expr);
}

}  // namespace
}  // namespace qv::syntax
