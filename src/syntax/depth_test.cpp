// Nesting as deep as rustc compiles parses, prints, copies, compares and is walked; past the
// limits it is one clean error. The depths are rustc's own (bench/nesting/README.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "deep_functions.h"
#include "syntax/lexer.h"
#include "syntax/parse_test_util.h"
#include "syntax/parser.h"
#include "syntax/stack.h"

namespace qv::syntax {
namespace {

// `fn f() { g(g(...g(0)...)) }`, built by hand as the compiler hands tokens over (without
// source positions).
TokenStream NestedCalls(int n) {
  TokenStream inner{TokenTree::literal("0")};
  for (int i = 0; i < n; ++i) {
    TokenStream call{TokenTree::ident("g"), TokenTree::group(Delimiter::Parenthesis, inner)};
    inner = std::move(call);
  }
  TokenStream f{TokenTree::ident("fn"), TokenTree::ident("f"),
                TokenTree::group(Delimiter::Parenthesis, TokenStream{})};
  f.push(TokenTree::group(Delimiter::Brace, std::move(inner)));
  return f;
}

using DeepCase = deep::DeepFunction;
const auto& kCases = deep::kDeepFunctions;

// Counts the nodes the visitor's default walk reaches.
class Counter : public VisitorMut {
 public:
  void visit_attr(NodeBox& n) override { count(n); }
  void visit_path(NodeBox& n) override { count(n); }
  void visit_type(NodeBox& n) override { count(n); }
  void visit_pat(NodeBox& n) override { count(n); }
  void visit_expr(NodeBox& n) override { count(n); }
  void visit_stmt(NodeBox& n) override { count(n); }
  void visit_item(NodeBox& n) override { count(n); }
  void visit_other(NodeBox& n) override { count(n); }
  size_t nodes = 0;

 private:
  void count(NodeBox& n) {
    ++nodes;
    walk(*n);
  }
};

void ExpectDeepFunction(const char* name, const TokenStream& ts, int depth) {
  SCOPED_TRACE(name);
  auto r = parse_item_fn(ts);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(to_tokens(**r), ts);
  NodeBox copy = *r;
  EXPECT_TRUE(equal(*copy, **r));
  EXPECT_EQ(copy->span(), ts[0].span());
  EXPECT_EQ(copy->last_span(), ts[ts.size() - 1].close_span());
  // The first statement's first token sits as deep as a chain is long.
  const Element* body = copy->child(NodeKind::Block)->group();
  const TokenStream& written = ts[ts.size() - 1].stream();
  if (!body->children.empty() && body->children[0].is_node()) {
    EXPECT_EQ(body->children[0].node->span(), written[0].span());
  }
  Counter count;
  count.visit(copy);
  EXPECT_GE(count.nodes, static_cast<size_t>(depth));
}

// On a host-sized stack: what goes deeper than that stack holds moves to a large one.
TEST(Depth, EveryDepthRustcCompilesParses) {
  TokenStream calls = NestedCalls(5216);
  std::vector<TokenStream> inputs;
  for (const DeepCase& k : kCases) {
    auto ts = lex(k.make(k.rustc_depth));
    ASSERT_TRUE(ts) << ts.error().message;
    inputs.push_back(std::move(ts).value());
  }
  struct Job {
    const TokenStream* calls;
    const std::vector<TokenStream>* inputs;
  } job{&calls, &inputs};
  bool ran = run_with_stack(
      deep::kHostStack,
      [](void* p) {
        const Job& j = *static_cast<Job*>(p);
        ExpectDeepFunction("calls", *j.calls, 5216);
        for (size_t i = 0; i < j.inputs->size(); ++i)
          ExpectDeepFunction(kCases[i].name, (*j.inputs)[i], kCases[i].rustc_depth);
      },
      &job);
  EXPECT_TRUE(ran);
}

// Far past rustc and past both our limits, for every construct: the nesting error. Token
// trees this deep are destroyed recursively, so the inputs live on a large stack too.
TEST(Depth, PastTheLimitsOneCleanError) {
  constexpr int kPast = std::max(ParseContext::kMaxDepth, ParseContext::kMaxHeight) + 10;
  auto errors = on_large_stack([] {
    std::vector<std::string> out;
    auto calls = parse_item_fn(NestedCalls(kPast));
    out.push_back(calls ? "parsed" : calls.error().message);
    for (const DeepCase& k : kCases) {
      auto ts = lex(k.make(kPast));
      if (!ts) {
        out.push_back(ts.error().message);
        continue;
      }
      auto r = parse_item_fn(*ts);
      out.push_back(r ? "parsed" : r.error().message);
    }
    return out;
  });
  ASSERT_TRUE(errors);
  for (size_t i = 0; i < errors->size(); ++i) {
    SCOPED_TRACE(i == 0 ? "calls" : kCases[i - 1].name);
    EXPECT_TRUE(is_nesting_error(Diagnostic((*errors)[i], Span::call_site()))) << (*errors)[i];
  }
}

// A stand-in parse `levels` deep: "full" at the bottom, the nesting error past the limit, or,
// with `fall_back`, the lesser reading "lesser" that an alternative settles for there.
ErrorOr<std::string> Descend(Cursor& c, int levels, bool fall_back) {
  DepthGuard guard(c);
  if (!guard.ok()) return guard.error();
  if (levels == 0) return std::string("full");
  auto inner = Descend(c, levels - 1, false);
  if (!inner && fall_back) return std::string("lesser");
  return inner;
}

// The rule for a second try on a large stack: exactly when the first met the shallow limit,
// whether it failed there or succeeded with a lesser reading.
TEST(Depth, ParsedAgainExactlyWhenTheFirstTryMetTheLimit) {
  constexpr int kShallow = ParseContext::kShallowDepth;
  constexpr int kPast = ParseContext::kMaxDepth + 10;
  struct Case {
    int levels;
    bool fall_back;
    bool syntax_error;  // fails without meeting any limit
    int runs;
    const char* answer;  // "error" for the nesting error
  };
  const Case cases[] = {
      {10, false, false, 1, "full"},           {10, true, false, 1, "full"},
      {10, false, true, 1, "expected `)`"},    {kShallow + 50, false, false, 2, "full"},
      {kShallow + 50, true, false, 2, "full"}, {kPast, false, false, 2, "error"},
      {kPast, true, false, 2, "lesser"},
  };
  TokenStream empty;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.levels) + (k.fall_back ? " with a fallback" : "") +
                 (k.syntax_error ? " with a syntax error" : ""));
    int runs = 0;
    auto r = parse_shallow_then_deep([&](ParseContext& ctx) -> ErrorOr<std::string> {
      ++runs;
      if (k.syntax_error) return Diagnostic("expected `)`", Span::call_site());
      Cursor c(empty, ctx);
      return Descend(c, k.levels, k.fall_back);
    });
    EXPECT_EQ(runs, k.runs);
    std::string answer = r ? *r : is_nesting_error(r.error()) ? "error" : r.error().message;
    EXPECT_EQ(answer, k.answer);
  }
}

// `fn f(x: Vec<$t>) {}` with `$t` a type fragment (an invisible group) `levels` references
// deep. Past the shallow limit the generic argument's type reading fails and the group is
// kept as one opaque argument, so the first try succeeds; only the second reads the type.
TokenStream DeepTypeFragmentInVec(int levels) {
  TokenStream params = testing::LexOrDie("x: Vec<");
  params.push(
      TokenTree::group(Delimiter::None, testing::LexOrDie(std::string(levels, '&') + "u8")));
  params.append(testing::LexOrDie(">"));
  TokenStream f = testing::LexOrDie("fn f");
  f.push(TokenTree::group(Delimiter::Parenthesis, std::move(params)));
  f.append(testing::LexOrDie("{}"));
  return f;
}

TEST(Depth, ALesserReadingAtTheShallowLimitIsReadAgainInFull) {
  for (int levels : {10, ParseContext::kShallowDepth + 50}) {
    SCOPED_TRACE(levels);
    auto f = parse_item_fn(DeepTypeFragmentInVec(levels));
    ASSERT_TRUE(f) << f.error().message;
    EXPECT_TRUE(testing::Contains(**f, NodeKind::TypeArg));
    EXPECT_FALSE(testing::Contains(**f, NodeKind::ConstArg));
  }
}

}  // namespace
}  // namespace qv::syntax
