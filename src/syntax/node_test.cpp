/*
 * Exercises printing, matching against the input, equality, rewriting and lookup on small syntax
 * trees. Text is lexed to a token stream, a tree is built over those tokens by hand or by the
 * parser, then it is changed or queried and printed back. Origins are the main evidence: an output
 * tree with its input's origin is that input tree, while `kNoOrigin` marks one that was made anew.
 * Comparing text alone would miss a needless rebuild.
 */
#include "syntax/node.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "syntax/lexer.h"
#include "syntax/parse_test_util.h"
#include "syntax/parser.h"

namespace qv::syntax {
namespace {

using testing::LexOrDie;

// A hand-built tree for `f(a, b) x`: an ExprCall whose argument group is parsed.
NodeBox CallTree(const TokenStream& ts) {
  // The result has three elements: the callee node, the argument group and the token `x`. The
  // group's children are node `a`, token `,` and node `b`, and the tests index into this layout.
  // `ts` must hold at least three trees, the second a group.
  NodeBox call = make_node(NodeKind::ExprCall);
  NodeBox callee = make_node(NodeKind::ExprPath);
  callee->push(ts[0]);
  call->push(std::move(callee));
  std::vector<Element> args;
  for (const TokenTree& t : ts[1].stream()) {
    if (t.is_ident()) {
      NodeBox arg = make_node(NodeKind::ExprPath);
      arg->push(t);
      args.push_back(Element::of_node(std::move(arg)));
    } else {
      args.push_back(Element::of_token(t));
    }
  }
  // The group goes in whole, with its parsed contents beside it, so printing can return the input
  // group while the children still match it, and has its spans to copy when they don't.
  call->push_group(ts[1], std::move(args));
  call->push(ts[2]);
  return call;
}

// Returns a result instead of failing the test, for cases where a mismatch is expected. It looks
// at the top level alone, which is enough: a change inside a group gives that group `kNoOrigin`.
bool same_origins(const TokenStream& out, const TokenStream& in) {
  if (out.size() != in.size()) return false;
  for (size_t i = 0; i < in.size(); ++i)
    if (out[i].origin() == kNoOrigin || out[i].origin() != in[i].origin()) return false;
  return true;
}

void ExpectSameOrigins(const TokenStream& out, const TokenStream& in) {
  // The size check must stop this helper before `out[i]` is indexed out of range; it returns to
  // the caller, which carries on.
  ASSERT_EQ(out.size(), in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    // Without this, two trees that both lack an origin would pass as the same.
    EXPECT_NE(in[i].origin(), kNoOrigin);
    EXPECT_EQ(out[i].origin(), in[i].origin()) << i;
  }
}

TEST(NodePrint, UnmodifiedTreeGivesTheInputTrees) {
  TokenStream ts = LexOrDie("f(a, b) x");
  NodeBox call = CallTree(ts);
  TokenStream out = to_tokens(*call);
  EXPECT_EQ(out, ts);
  ExpectSameOrigins(out, ts);
  ExpectSameOrigins(out[1].stream(), ts[1].stream());

  // A copy prints the same references, and is independent of the original.
  NodeBox copy = call;
  ExpectSameOrigins(to_tokens(*copy), ts);
  // Shrinking the copy to two elements must leave the original at three, which fails if copies
  // share their node.
  copy->elems.pop_back();
  EXPECT_EQ(call->elems.size(), 3u);
}

TEST(NodePrint, GroupMissingAChildIsRebuilt) {
  TokenStream ts = LexOrDie("f(a, b) x");
  NodeBox call = CallTree(ts);
  call->elems[1].children.pop_back();  // drop `b`
  TokenStream out = to_tokens(*call);
  EXPECT_EQ(out.to_string(), LexOrDie("f(a,) x").to_string());
  // The rebuilt group has no origin but keeps the input group's span, so errors still point at the
  // source; `f`, outside the group, stays the input token.
  EXPECT_EQ(out[1].origin(), kNoOrigin);
  EXPECT_EQ(out[1].span(), ts[1].span());
  EXPECT_EQ(out[0].origin(), ts[0].origin());
}

// prints_as_input must say true exactly when printing gives back the very input trees.
TEST(NodePrint, PrintsAsInputOnlyWhenPrintingGivesTheInputTrees) {
  TokenStream ts = LexOrDie("f(a, b) x");
  EXPECT_TRUE(prints_as_input(CallTree(ts)->elems, ts));

  struct Case {
    const char* what;
    std::function<void(Node&)> change;
  };
  // Each change is one way to stop matching. The replaced token is still spelled `a`, so its
  // origin alone gives it away, and the swap keeps the element count at three.
  const Case cases[] = {
      {"a child of the group dropped", [](Node& n) { n.elems[1].children.pop_back(); }},
      {"a token replaced inside the group",
       [](Node& n) { n.elems[1].children[0].node->elems[0].token = TokenTree::ident("a"); }},
      {"the last token dropped", [](Node& n) { n.elems.pop_back(); }},
      {"a token added", [&ts](Node& n) { n.push(ts[2]); }},
      {"two tokens swapped", [](Node& n) { std::swap(n.elems[0], n.elems[2]); }},
  };
  for (const Case& c : cases) {
    NodeBox call = CallTree(ts);
    c.change(*call);
    EXPECT_FALSE(prints_as_input(call->elems, ts)) << c.what;
    // Confirms that printing really differs, so the false above is not just the answer given in
    // doubt.
    EXPECT_FALSE(same_origins(to_tokens(*call), ts)) << c.what;
  }

  // Trees without origins are not input trees, though they print equal.
  LexOptions no_origins;
  no_origins.origins = false;
  TokenStream made = LexOrDie("f(a, b) x", no_origins);
  EXPECT_FALSE(prints_as_input(CallTree(made)->elems, made));
}

TEST(NodePrint, PrintsAsInputThroughDeepNesting) {
  TokenStream ts = LexOrDie("x");
  NodeBox root = make_node(NodeKind::ExprParen);
  Node* at = root.get();
  for (int i = 0; i < 200000; ++i) {
    NodeBox inner = make_node(NodeKind::ExprParen);
    // Taken before the move empties `inner`; the node itself stays at the same address when its
    // box moves.
    Node* next = inner.get();
    at->push(std::move(inner));
    at = next;
  }
  // No parenthesis tokens were pushed, so the 200001 nested nodes print as the single token `x`.
  at->push(ts[0]);
  EXPECT_TRUE(prints_as_input(root->elems, ts));
  EXPECT_FALSE(prints_as_input(root->elems, TokenStream{}));
}

// Renames every `a` to `z`, as a syntax rewriter would.
struct Renamer : VisitorMut {
  int paths = 0;
  void visit_expr(NodeBox& n) override {
    ++paths;
    // An override replaces the default walk, so without this call nothing below the expression
    // would be visited.
    walk(*n);
  }
  void visit_ident(TokenTree& t) override {
    // Assigning through the reference changes the token inside the tree; the new one takes over
    // the old span.
    if (t.is_ident("a")) t = TokenTree::ident("z", t.span());
  }
};

TEST(NodeVisitor, RewriteInsideGroupGivesNewGroupWithOriginalSpans) {
  TokenStream ts = LexOrDie("f(a, b) x");
  NodeBox call = CallTree(ts);
  Renamer r;
  r.visit(call);
  EXPECT_EQ(r.paths, 4);  // the call, its callee and both arguments
  TokenStream out = to_tokens(*call);
  EXPECT_EQ(out.to_string(), LexOrDie("f(z, b) x").to_string());
  ASSERT_TRUE(out[1].is_group(Delimiter::Parenthesis));
  EXPECT_EQ(out[1].origin(), kNoOrigin);
  EXPECT_EQ(out[1].span(), ts[1].span());
  EXPECT_EQ(out[1].open_span(), ts[1].open_span());
  EXPECT_EQ(out[1].close_span(), ts[1].close_span());
  EXPECT_EQ(out[0].origin(), ts[0].origin());
  EXPECT_EQ(out[2].origin(), ts[2].origin());
  // The untouched `b` inside the new group is still the input token.
  EXPECT_EQ(out[1].stream()[2].origin(), ts[1].stream()[2].origin());
}

// Groups nest: the groups around a rewrite are rebuilt, every group beside it and every group
// inside an untouched one stays the input tree.
TEST(NodeVisitor, RewriteDeepInsideGroupsKeepsTheUntouchedGroupsAsInput) {
  TokenStream ts = LexOrDie("f((a, [b]), (c, [d]))");
  ParseContext ctx;
  Cursor c(ts, ctx);
  auto parsed = expr(c);
  ASSERT_TRUE(parsed.ok());
  NodeBox call = std::move(parsed).value();
  Renamer r;
  r.visit(call);
  TokenStream out = to_tokens(*call);
  ASSERT_EQ(out.to_string(), LexOrDie("f((z, [b]), (c, [d]))").to_string());
  // Rewriting `a` changes both groups around it, so the outer argument list is new as well as `(z,
  // [b])`. Index 2 of the inner stream is `[b]`, after `a` and `,`.
  const TokenStream& args = out[1].stream();
  const TokenStream& in_args = ts[1].stream();
  EXPECT_EQ(out[0].origin(), ts[0].origin());
  EXPECT_EQ(out[1].origin(), kNoOrigin);
  EXPECT_EQ(args[0].origin(), kNoOrigin);                                    // `(z, [b])`
  EXPECT_EQ(args[0].stream()[2].origin(), in_args[0].stream()[2].origin());  // `[b]`
  EXPECT_EQ(args[1].origin(), in_args[1].origin());                          // `,`
  EXPECT_EQ(args[2].origin(), in_args[2].origin());                          // `(c, [d])`
}

TEST(NodeVisitor, ReplacesNodeInItsSlotAndSkipsTokensKeptAsWritten) {
  // `m!(a)` as an expression macro: the argument group is a token kept as written.
  TokenStream ts = LexOrDie("m!(a) a");
  NodeBox mac = make_node(NodeKind::MacroCall);
  NodeBox p = make_node(NodeKind::Path);
  p->push(ts[0]);
  mac->push(std::move(p));
  mac->push(ts[1]);
  // Pushed as a plain token, not with `push_group`, so the walk does not enter it and its `a`
  // escapes the renaming.
  mac->push(ts[2]);
  NodeBox verbatim = make_node(NodeKind::ItemVerbatim);
  verbatim->push(ts[3]);
  NodeBox root = make_node(NodeKind::Block);
  root->push(std::move(mac));
  root->push(std::move(verbatim));

  struct Swap : Renamer {
    void visit_path(NodeBox& n) override {
      NodeBox q = make_node(NodeKind::Path);
      q->push(TokenTree::ident("n"));
      // The assignment frees the old path and puts the new one in the same slot of the macro call.
      // The replacement is not walked.
      n = std::move(q);
    }
  } v;
  v.visit(root);
  EXPECT_EQ(to_tokens(*root).to_string(), LexOrDie("n!(a) a").to_string());
}

TEST(NodeEqual, IgnoresSpansButNotTokens) {
  TokenStream a = LexOrDie("f(a, b) x");
  // Lexed with other spacing, without origins and with call-site spans, so the tokens alone agree
  // with `a`.
  TokenStream b = LexOrDie("f(a,b)\n   x", LexOptions{false, Span::call_site()});
  TokenStream c = LexOrDie("f(a, c) x");
  NodeBox na = CallTree(a);
  EXPECT_TRUE(equal(*na, *CallTree(b)));
  EXPECT_FALSE(equal(*na, *CallTree(c)));
  NodeBox other = CallTree(a);
  // The elements are still identical here, so the kind by itself must make the nodes unequal.
  other->kind = NodeKind::ExprMethodCall;
  EXPECT_FALSE(equal(*na, *other));
  other = CallTree(a);
  other->elems[1].children.pop_back();
  EXPECT_FALSE(equal(*na, *other));
}

TEST(NodeAccess, ChildrenAndSpans) {
  TokenStream ts = LexOrDie("f(a, b) x");
  NodeBox call = CallTree(ts);
  EXPECT_EQ(call->child(NodeKind::ExprPath), call->elems[0].node.get());
  // The callee plus `a` and `b`, which sit directly inside the group.
  EXPECT_EQ(call->children(NodeKind::ExprPath).size(), 3u);
  EXPECT_EQ(call->first_node(Category::Expr), call->elems[0].node.get());
  EXPECT_EQ(call->first_node(Category::Type), nullptr);
  EXPECT_EQ(call->group(), &call->elems[1]);
  EXPECT_TRUE(call->has_ident("x"));
  EXPECT_FALSE(call->has_ident("f"));  // inside the callee node, not direct
  EXPECT_EQ(call->span(), ts[0].span());
  EXPECT_EQ(call->last_span(), ts[2].span());
  EXPECT_TRUE(make_node(NodeKind::Block)->span().is_call_site());

  // Empty nodes at the edges are passed over; a group ends at its closing delimiter.
  NodeBox padded = make_node(NodeKind::ExprCall);
  padded->push(make_node(NodeKind::ExprPath));
  padded->push(ts[0]);
  // The group has no children, yet it still supplies the last span through its closing delimiter.
  padded->push_group(ts[1], {});
  padded->push(make_node(NodeKind::ExprPath));
  EXPECT_EQ(padded->span(), ts[0].span());
  EXPECT_EQ(padded->last_span(), ts[1].close_span());
  // Shows that the two spans differ, so the check above can tell the closing delimiter from the
  // whole group.
  EXPECT_NE(ts[1].close_span(), ts[1].span());
}

}  // namespace
}  // namespace qv::syntax
