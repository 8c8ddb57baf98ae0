#include "expand/async_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/lexer.h"
#include "syntax/parser.h"

namespace qv::expand {
namespace {

using syntax::NodeBox;
using syntax::NodeKind;

NodeBox ParseFn(std::string_view text) {
  auto ts = lex(text);
  EXPECT_TRUE(ts.ok()) << text;
  if (!ts.ok()) return NodeBox();
  auto f = syntax::parse_item_fn(*ts);
  EXPECT_TRUE(f.ok()) << text << ": " << (f.ok() ? "" : f.error().message);
  return f.ok() ? std::move(f).value() : NodeBox();
}

std::string Text(const syntax::Node* n) {
  return n ? syntax::to_tokens(*n).to_string() : "<none>";
}

// What the detector made of a function, as one line: "none", "block", "boxed block", or
// "inner NAME self TYPE" (TYPE "-" when no self type was found).
std::string Detect(std::string_view text) {
  NodeBox f = ParseFn(text);
  if (!f) return "<parse error>";
  std::optional<AsyncInfo> info = AsyncInfo::from_fn(*f);
  if (!info) return "none";
  EXPECT_EQ(info->outer_function, f.get());
  if (info->shape.kind == AsyncBodyShape::Kind::AsyncBlock) {
    EXPECT_EQ(info->shape.block_expression->kind, NodeKind::ExprAsync);
    EXPECT_FALSE(info->found_self_type);
    EXPECT_EQ(info->matched_statement->kind, NodeKind::StmtExpr);
    return info->shape.wrapped ? "boxed block" : "block";
  }
  const syntax::Node* inner = info->shape.inner_function;
  EXPECT_EQ(inner->kind, NodeKind::ItemFn);
  // The statement replaced is the inner function's declaration.
  EXPECT_EQ(info->matched_statement->first_node(), inner);
  std::string name = Text(inner->child(NodeKind::Signature)->child(NodeKind::Name));
  if (info->found_self_type) {
    EXPECT_EQ(info->found_self_type->kind, NodeKind::TypePath);
  }
  return "inner " + name + " self " +
         (info->found_self_type ? Text(info->found_self_type.get()) : "-");
}

// `text` with every identifier `FRAG` replaced by an invisible group holding `fragment`, as
// macro_rules hands over a `$f:expr`.
TokenStream WithFragment(const TokenStream& text, const TokenStream& fragment) {
  TokenStream out;
  for (const TokenTree& t : text) {
    if (t.is_ident() && t.text() == "FRAG") {
      out.push(TokenTree::group(Delimiter::None, fragment));
    } else if (t.is_group()) {
      out.push(TokenTree::group(t.delimiter(), WithFragment(t.stream(), fragment)));
    } else {
      out.push(t);
    }
  }
  return out;
}

std::string DetectWithFragment(std::string_view text, std::string_view fragment) {
  auto ts = lex(text);
  auto frag = lex(fragment);
  if (!ts.ok() || !frag.ok()) return "<lex error>";
  auto f = syntax::parse_item_fn(WithFragment(*ts, *frag));
  if (!f.ok()) return "<parse error>";
  std::optional<AsyncInfo> info = AsyncInfo::from_fn(**f);
  if (!info) return "none";
  if (info->shape.kind == AsyncBodyShape::Kind::InnerFunction) return "inner";
  EXPECT_EQ(info->shape.block_expression->kind, NodeKind::ExprAsync);
  return info->shape.wrapped ? "boxed block" : "block";
}

TEST(AsyncInfoTest, LooksThroughTheInvisibleGroupsOfFragments) {
  EXPECT_EQ(DetectWithFragment("fn f() -> P { Box::pin(FRAG) }", "async move { 7 }"),
            "boxed block");
  EXPECT_EQ(DetectWithFragment("fn f() -> P { FRAG }", "async move { 7 }"), "block");
  EXPECT_EQ(DetectWithFragment("fn f() -> P { FRAG(async {}) }", "Box::pin"), "boxed block");
  EXPECT_EQ(DetectWithFragment("fn f() -> P { async fn i() {} Box::pin(FRAG) }", "i()"), "inner");
  EXPECT_EQ(DetectWithFragment("fn f() -> P { Box::pin(FRAG) }", "fut"), "none");
}

struct Case {
  const char* text;
  const char* expected;
};

TEST(AsyncInfoTest, FindsTheShapes) {
  const Case cases[] = {
      {"fn f(&self) -> P { Box::pin(async move { work().await }) }", "boxed block"},
      {"fn f() -> impl Future<Output = ()> { async { 1 } }", "block"},
      {"fn f() -> impl Future<Output = ()> { async move { 1 } }", "block"},
      // By the path's last two segments, `Box` and `pin`, generic arguments and a leading
      // `::` left out; a user's own `CountingBox::pin` is not one.
      {"fn f() -> P { std::boxed::Box::pin(async {}) }", "boxed block"},
      {"fn f() -> P { ::alloc::boxed::Box::<u8>::pin(async {}) }", "boxed block"},
      {"fn f() -> P { my::Box::pin(async {}) }", "boxed block"},
      {"fn f() -> P { my::NotBox::pin(async {}) }", "none"},
      {"fn f() -> P { CountingBox::pin(async move { n }) }", "none"},
      {"fn f() -> P { Box::pin_box(async {}) }", "none"},
      // Only the first argument counts.
      {"fn f() -> P { Box::pin(async move {}, extra) }", "boxed block"},
      {"fn f() -> P { Box::pin(#[allow(unused)] async move {}) }", "boxed block"},
      // The last expression statement, with or without `;`; others are passed over.
      {"fn f() { Box::pin(async move {}); }", "boxed block"},
      {"fn f() { Box::pin(async move {}); fn parse() {} }", "boxed block"},
      {"fn f() { Box::pin(async move {}); let _x = 1; m!(); }", "boxed block"},
      {"fn f() -> P { #[allow(unreachable_code)] async move {} }", "block"},
      // A later expression statement wins over an earlier match.
      {"fn f() -> u8 { Box::pin(async {}); 1 }", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(Detect(c.text), c.expected) << c.text;
}

TEST(AsyncInfoTest, PassesOverOtherBodies) {
  const char* cases[] = {
      "async fn f() -> P { Box::pin(async move {}) }",
      "async fn f() { async move {} }",
      "fn f() -> P { let fut = async move {}; Box::pin(fut) }",
      "fn f() -> P { return Box::pin(async move {}); }",
      "fn f() -> P { Box::pin() }",
      "fn f() -> P { Pin::new(async {}) }",
      "fn f() -> P { Box::pin.call(async {}) }",
      "fn f() -> P { (Box::pin)(async {}) }",
      "fn f() -> P { Box::pin((async {})) }",
      "fn f() -> P { { Box::pin(async {}) } }",
      "fn f() -> P { let x = async {}; }",
      "fn f() {}",
      // An inner call that is not to an `async fn` declared in the body.
      "fn f() -> P { fn __inner() {} Box::pin(__inner()) }",
      "fn f() -> P { Box::pin(__inner()) }",
      "fn f() -> P { async fn __inner() {} Box::pin(Self::__inner()) }",
      "fn f() -> P { async fn __inner() {} Box::pin(__other()) }",
      "fn f() -> P { async fn __inner() {} Box::pin(make().__inner()) }",
      "fn f() -> P { async fn __inner() {} Box::pin((__inner)()) }",
  };
  for (const char* c : cases) EXPECT_EQ(Detect(c), "none") << c;
}

TEST(AsyncInfoTest, FindsTheInnerFunctionAndItsSelfType) {
  const Case cases[] = {
      {"fn f(&self, x: u32) -> P { async fn __f(_self: &Widget, x: u32) {} Box::pin(__f(self, x)) "
       "}",
       "inner __f self Widget"},
      {"fn f(self) -> P { async fn __f(_self: Widget) {} Box::pin(__f(self)) }",
       "inner __f self Widget"},
      {"fn f(&mut self) -> P { async fn __f(mut _self: &mut a::Widget<u8>) {} Box::pin(__f(self)) "
       "}",
       "inner __f self a :: Widget < u8 >"},
      // One reference only, and only a path type counts.
      {"fn f(&self) -> P { async fn __f(_self: &&Widget) {} Box::pin(__f(&self)) }",
       "inner __f self -"},
      // Any path type, generic arguments and all.
      {"fn f(self) -> P { async fn __f(_self: Box<Widget>) {} Box::pin(__f(self)) }",
       "inner __f self Box < Widget >"},
      {"fn f(self) -> P { async fn __f(_self: (Widget,)) {} Box::pin(__f((self,))) }",
       "inner __f self -"},
      {"fn f(self) -> P { async fn __f(_self: [Widget; 1]) {} Box::pin(__f([self])) }",
       "inner __f self -"},
      // The parameter must be named `_self` by an identifier pattern; others are passed over.
      {"fn f() -> P { async fn __f(this: &Widget, _self: &Gadget) {} Box::pin(__f(a, b)) }",
       "inner __f self Gadget"},
      {"fn f() -> P { async fn __f((_self, x): (Widget, u8)) {} Box::pin(__f(a)) }",
       "inner __f self -"},
      {"fn f() -> P { async fn __f(_self_: &Widget) {} Box::pin(__f(a)) }", "inner __f self -"},
      // The inner call's own arguments are not looked at; the declaration may come anywhere.
      {"fn f() -> P { let _y = 2; Box::pin(__f(1, 2, 3)); async fn __f() {} }", "inner __f self -"},
      {"fn f() -> P { async fn r#async() {} Box::pin(r#async()) }", "inner r#async self -"},
      // The first `async fn` of that name; a non-async one before it does not count.
      {"fn f() -> P { fn __f() {} async fn __f(_self: &A) {} async fn __f(_self: &B) {} "
       "Box::pin(__f()) }",
       "inner __f self A"},
  };
  for (const Case& c : cases) EXPECT_EQ(Detect(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace qv::expand
