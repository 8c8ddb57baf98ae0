#include "expand/gen_function.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "attr/args.h"
#include "syntax/lexer.h"
#include "syntax/parser.h"

namespace qv::expand {
namespace {

TokenStream lexed(std::string_view text) {
  auto r = lex(text);
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? std::move(r).value() : TokenStream{};
}

// `args`: the attribute's arguments. The hint is written only where the body does not end the
// function itself (an event, an `async fn`), so the tests of its tokens ask for `ret`.
TokenStream generate(const TokenStream& item, std::string_view args = "") {
  auto f = syntax::parse_item_fn(item);
  EXPECT_TRUE(f.ok()) << (f.ok() ? "" : f.error().message);
  if (!f.ok()) return {};
  MaybeItemFn m = MaybeItemFn::from_item_fn(std::move(f).value());
  auto a = attr::parse_args(lexed(args));
  EXPECT_TRUE(a.ok()) << args;
  if (!a.ok()) return {};
  return gen_function(m.as_ref(), std::move(a).value(), "f", nullptr);
}

// The stream that holds the identifier `text`, searched depth first, and its position.
const TokenStream* find(const TokenStream& s, std::string_view text, size_t& at) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i].is_ident(text)) {
      at = i;
      return &s;
    }
    if (s[i].is_group())
      if (const TokenStream* found = find(s[i].stream(), text, at)) return found;
  }
  return nullptr;
}

// The group whose contents are `inner`, searched depth first.
const TokenTree* parent_group(const TokenStream& s, const TokenStream* inner) {
  for (const TokenTree& t : s) {
    if (!t.is_group()) continue;
    if (&t.stream() == inner) return &t;
    if (const TokenTree* found = parent_group(t.stream(), inner)) return found;
  }
  return nullptr;
}

// The stream that holds the tree `t` itself, searched depth first.
const TokenStream* holder(const TokenStream& s, const TokenTree* t) {
  for (const TokenTree& x : s) {
    if (&x == t) return &s;
    if (x.is_group())
      if (const TokenStream* found = holder(x.stream(), t)) return found;
  }
  return nullptr;
}

// The contents of the block handed to gen_block, `«hint» #[cfg(all())] { «body» }`: where the
// `#[cfg(all())]` stands.
const TokenStream* hint_block(const TokenStream& out) {
  size_t at = 0;
  const TokenStream* cfg = find(out, "cfg", at);
  const TokenTree* brackets = cfg ? parent_group(out, cfg) : nullptr;
  return brackets ? holder(out, brackets) : nullptr;
}

// The hint's statement, `return ::quorvel::__private::fake_return::<«type»>();`: its stream,
// and where its type starts and ends (at the closing `>`).
struct Hint {
  const TokenStream* let = nullptr;
  size_t type_begin = 0;
  size_t type_end = 0;
};

Hint find_hint(const TokenStream& out) {
  Hint h;
  size_t at = 0;
  h.let = find(out, "fake_return", at);
  if (!h.let || h.let->size() < at + 7) return h;
  h.type_begin = at + 4;           // after `::<`
  h.type_end = h.let->size() - 3;  // `>` `()` `;`
  return h;
}

TEST(GenFunction, TheHintPointsAtTheWrittenReturnTypeWhoseTokensItKeeps) {
  TokenStream item = lexed("fn f() -> Result<u8, E> { Ok(1) }");
  TokenStream out = generate(item, "ret");
  Hint h = find_hint(out);
  ASSERT_TRUE(h.let);
  const TokenTree& ret_first = item[5];
  ASSERT_TRUE(ret_first.is_ident("Result"));
  EXPECT_EQ((*h.let)[0].span(), ret_first.span());  // `return`
  EXPECT_EQ((*h.let)[h.type_end].span(), ret_first.span());
  ASSERT_EQ(h.type_end - h.type_begin, 6u);
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ((*h.let)[h.type_begin + i].origin(), item[5 + i].origin()) << i;
  // Its attribute and `if false` too: the group holding the `let` is the `if`'s.
  const TokenTree* if_body = parent_group(out, h.let);
  ASSERT_TRUE(if_body);
  EXPECT_EQ(if_body->span(), ret_first.span());
}

TEST(GenFunction, WithoutAReturnTypeTheHintPointsAtTheNameAndItsUnitAtTheCallSite) {
  TokenStream item = lexed("pub fn name() {}");
  TokenStream out = generate(item, "ret");
  Hint h = find_hint(out);
  ASSERT_TRUE(h.let);
  EXPECT_EQ((*h.let)[0].span(), item[2].span());
  ASSERT_EQ(h.type_end - h.type_begin, 1u);
  const TokenTree& unit = (*h.let)[h.type_begin];
  EXPECT_TRUE(unit.is_group(Delimiter::Parenthesis));
  EXPECT_TRUE(unit.span().is_call_site());
  EXPECT_TRUE(unit.stream().empty());
}

TEST(GenFunction, AnErasedImplTraitSpansTheTypeItReplaces) {
  TokenStream item = lexed("fn f() -> Box<impl Fn() -> u8 + Send> { todo!() }");
  TokenStream out = generate(item);
  Hint h = find_hint(out);
  ASSERT_TRUE(h.let);
  ASSERT_EQ(h.type_end - h.type_begin, 4u);  // Box < _ >
  const TokenTree& erased = (*h.let)[h.type_begin + 2];
  EXPECT_TRUE(erased.is_ident("_"));
  EXPECT_EQ(erased.span(), item[7].span());  // `impl`
  // The signature keeps what was written.
  size_t at = 0;
  ASSERT_EQ(find(out, "impl", at), &out);
}

TEST(GenFunction, AReturnTypeThatIsAllImplTraitIsInferred) {
  TokenStream item = lexed("fn f() -> impl Iterator<Item = u8> + Send { todo!() }");
  TokenStream out = generate(item);
  Hint h = find_hint(out);
  ASSERT_TRUE(h.let);
  ASSERT_EQ(h.type_end - h.type_begin, 1u);
  const TokenTree& erased = (*h.let)[h.type_begin];
  EXPECT_TRUE(erased.is_ident("_"));
  EXPECT_EQ(erased.origin(), kNoOrigin);
  EXPECT_EQ(erased.span(), item[5].span());  // `impl`
}

TEST(GenFunction, ParenthesesAndBracesKeepTheirSourceSpans) {
  // An `async fn`, whose block handed to gen_block stays a block of its own (the future's).
  TokenStream item = lexed("async fn f(a: u8) -> u8 { a }");
  TokenStream out = generate(item);
  ASSERT_GE(out.size(), 7u);
  // The parameters' parentheses are the source tree itself.
  EXPECT_EQ(out[3].origin(), item[3].origin());
  const TokenTree& braces = out[out.size() - 1];
  const TokenTree& source = item[item.size() - 1];
  ASSERT_TRUE(braces.is_group(Delimiter::Brace));
  EXPECT_EQ(braces.span(), source.span());
  EXPECT_EQ(braces.open_span(), source.open_span());
  EXPECT_EQ(braces.close_span(), source.close_span());
  // The block handed on, `{ «hint» { «body» } }`, is new: its braces are on the call site.
  const TokenStream* hint = hint_block(out);
  ASSERT_TRUE(hint);
  const TokenTree* block = parent_group(out, hint);
  ASSERT_TRUE(block);
  EXPECT_TRUE(block->is_group(Delimiter::Brace));
  EXPECT_TRUE(block->span().is_call_site());
  // The body's braces inside it are new too, with the span of the source braces (whose
  // edition rules the body's tail expression), and hold their very contents, as nothing in
  // them changed. An always-true `#[cfg(all())]` before them keeps `unused_braces` off them.
  const TokenStream& contents = block->stream();
  const TokenTree& body = contents[contents.size() - 1];
  EXPECT_EQ(body.origin(), kNoOrigin);
  EXPECT_EQ(body.span(), source.span());
  EXPECT_EQ(body.contents_origin(), source.origin());
  ASSERT_GE(contents.size(), 3u);
  EXPECT_EQ(TokenStream({contents[contents.size() - 3], contents[contents.size() - 2]}).to_string(),
            lexed("#[cfg(all())]").to_string());
}

TEST(GenFunction, WithoutEventsTheBodyFollowsTheGuardInTheFunctionsOwnBraces) {
  TokenStream item = lexed("fn f(a: u8) -> u8 { a }");
  TokenStream out = generate(item);
  const TokenTree& braces = out[out.size() - 1];
  ASSERT_TRUE(braces.is_group(Delimiter::Brace));
  const TokenStream& in = braces.stream();
  ASSERT_GE(in.size(), 3u);
  EXPECT_TRUE(in[0].is_ident("let"));
  EXPECT_EQ(TokenStream({in[in.size() - 3], in[in.size() - 2]}).to_string(),
            lexed("#[cfg(all())]").to_string());
  const TokenTree& body = in[in.size() - 1];
  EXPECT_EQ(body.span(), item[item.size() - 1].span());
  EXPECT_EQ(body.contents_origin(), item[item.size() - 1].origin());
}

TEST(GenFunction, ABodyWhoseInnerAttributesMovedOutGetsNewBraces) {
  TokenStream item = lexed("fn f() { #![cfg_attr(all(), allow(unused))] 1; }");
  TokenStream out = generate(item);
  const TokenStream* hint = hint_block(out);
  ASSERT_TRUE(hint);
  const TokenTree& body = (*hint)[hint->size() - 1];
  ASSERT_TRUE(body.is_group(Delimiter::Brace));
  EXPECT_EQ(body.origin(), kNoOrigin);
  EXPECT_EQ(body.contents_origin(), kNoOrigin);
  EXPECT_EQ(body.span(), item[item.size() - 1].span());
  EXPECT_EQ(body.stream().to_string(), lexed("1;").to_string());
}

TEST(GenFunction, AReturnTypeNestedAsDeepAsTheCompilerTakesIsErasedAndReEmitted) {
  std::string refs(3000, '&');
  TokenStream out = generate(lexed("fn f() -> " + refs + "impl Sized { todo!() }"));
  Hint h = find_hint(out);
  ASSERT_TRUE(h.let);
  ASSERT_EQ(h.type_end - h.type_begin, 3001u);
  EXPECT_TRUE((*h.let)[h.type_end - 1].is_ident("_"));
}

TEST(GenFunction, WithAnEventTheClosureCarriesTheSpanOfTheBodysBraces) {
  // So that the compiler takes its captures for the body's: a borrowed parameter is named in
  // its errors, and the closure follows the body's edition.
  TokenStream item = lexed("fn f(v: Vec<u8>) -> u8 {\n  v[0]\n}");
  auto f = syntax::parse_item_fn(item);
  ASSERT_TRUE(f.ok());
  MaybeItemFn m = MaybeItemFn::from_item_fn(std::move(f).value());
  auto args = attr::parse_args(lexed("ret"));
  ASSERT_TRUE(args.ok());
  TokenStream out = gen_function(m.as_ref(), std::move(args).value(), "f", nullptr);
  const Span braces = item[item.size() - 1].span();
  size_t at = 0;
  const TokenStream* s = find(out, "move", at);
  ASSERT_TRUE(s);
  EXPECT_EQ((*s)[at].span(), braces);
  ASSERT_GT(s->size(), at + 3);
  EXPECT_EQ((*s)[at + 1].span(), braces);  // `|`
  const TokenTree& closure_body = (*s)[at + 3];
  ASSERT_TRUE(closure_body.is_group(Delimiter::Brace));
  EXPECT_EQ(closure_body.span(), braces);
  // `call_once` itself is the caller's.
  const TokenStream* c = find(out, "call_once", at);
  ASSERT_TRUE(c);
  EXPECT_TRUE((*c)[at].span().is_call_site());
}

TEST(GenFunction, ABodyThatMustDivergeGetsNoHint) {
  // There is no type to pin, and a `!` value returned would be a diverging sub-expression.
  for (const char* text : {"fn f() -> ! { loop {} }", "fn f() -> (!) { loop {} }"}) {
    TokenStream out = generate(lexed(text), "ret");
    EXPECT_FALSE(find_hint(out).let) << text;
  }
  // `$t:ty` with `!` in it, as macro_rules hands it over.
  TokenStream item = lexed("fn f() ->");
  item.push(TokenTree::group(Delimiter::None, lexed("!")));
  item.push(lexed("{ loop {} }")[0]);
  EXPECT_FALSE(find_hint(generate(item, "ret")).let);
  // `!` elsewhere is a type like any: the return type of a function pointer.
  TokenStream out = generate(lexed("fn f() -> fn() -> ! { todo!() }"), "ret");
  Hint h = find_hint(out);
  ASSERT_TRUE(h.let);
  EXPECT_EQ(h.type_end - h.type_begin, 5u);  // fn ( ) - > !
}

TEST(GenFunction, TheHintIsWrittenWhereTheBodyDoesNotEndTheFunctionItself) {
  // A closure (`ret`, `err`) or a future (`async`) infers its own type, which the hint pins; a
  // body that is the function's tail is pinned by the declared type already. An `impl Trait`
  // keeps it: its hidden type is inferred from every return.
  struct Case {
    const char* item;
    const char* args;
    bool hint;
  };
  for (const Case& c : {Case{"fn f() -> u8 { 1 }", "", false},
                        Case{"fn f() {}", "level = \"debug\", fields(a = 1)", false},
                        Case{"fn f() -> u8 { 1 }", "ret", true},
                        Case{"fn f() -> Result<u8, E> { Ok(1) }", "err", true},
                        Case{"async fn f() -> u8 { 1 }", "", true},
                        Case{"fn f() -> Vec<impl Copy> { vec![1] }", "", true},
                        Case{"fn f() -> m!(u8) { 1 }", "", true}}) {
    EXPECT_EQ(find_hint(generate(lexed(c.item), c.args)).let != nullptr, c.hint)
        << c.item << " with (" << c.args << ")";
  }
}

TEST(ImplTraitEraser, ErasesACopyAndLeavesTheTypeAsItWas) {
  TokenStream ty_tokens = lexed("(impl A, Vec<impl B>, fn(impl C) -> impl D, m!(impl E))");
  syntax::ParseContext ctx;
  syntax::Cursor c(ty_tokens, ctx);
  auto ty = syntax::type(c);
  ASSERT_TRUE(ty.ok());
  syntax::NodeBox erased = erase_impl_trait(**ty);
  // A macro invocation may expand to an `impl Trait`: it is erased whole, not looked into.
  EXPECT_EQ(syntax::to_tokens(*erased).to_string(),
            lexed("(_, Vec<_>, fn(_) -> _, _)").to_string());
  EXPECT_EQ(syntax::to_tokens(**ty), ty_tokens);
}

}  // namespace
}  // namespace qv::expand
