/*
 * Feeds lexed Rust functions to the two constructions of MaybeItemFn and checks what each leaves
 * in the record. Text is compared by rendering both sides from tokens, so the spacing of the
 * literals does not matter. Where the very input tree must come back, origin() is compared as
 * well, since an equal-looking tree made afresh would render the same. Several tests index the
 * item's stream by position, so rewording an item's text can shift those indices.
 */
#include "expand/item_fn.h"

#include <gtest/gtest.h>

#include <string>

#include "syntax/lexer.h"
#include "syntax/parse_test_util.h"
#include "syntax/parser.h"

namespace qv::expand {
namespace {

using syntax::testing::At;
using syntax::testing::LexOrDie;

// All nodes are printed into one stream before rendering, so a list of attributes compares equal
// to the same attributes lexed side by side.
std::string text_of(const std::vector<syntax::NodeBox>& nodes) {
  TokenStream s;
  for (const syntax::NodeBox& n : nodes) syntax::print(*n, s);
  return s.to_string();
}

// The compiler's rendering of `text`, to compare with the rendering of tokens.
std::string as_tokens(std::string_view text) {
  return LexOrDie(text).to_string();
}

// Both constructions of one item: tolerant, and from the precise parse.
struct Both {
  MaybeItemFn tolerant;
  MaybeItemFn precise;
};

// The checks are EXPECT, as gtest's ASSERT macros return no value and cannot stand in a function
// that returns one. If either parse fails, both records come back empty, with a null signature and
// no body group.
Both both(const TokenStream& item) {
  ErrorOr<MaybeItemFn> t = MaybeItemFn::parse(item);
  EXPECT_TRUE(t.ok()) << (t.ok() ? "" : t.error().message);
  ErrorOr<syntax::NodeBox> f = syntax::parse_item_fn(item);
  EXPECT_TRUE(f.ok()) << (f.ok() ? "" : f.error().message);
  if (!t.ok() || !f.ok()) return {};
  return Both{std::move(t).value(), MaybeItemFn::from_item_fn(std::move(f).value())};
}

TEST(MaybeItemFn, AttributesVisibilityAndSignatureFromEitherConstruction) {
  TokenStream item = LexOrDie("#[a] #[b] pub(crate) fn f<T>(x: T) -> u8 where T: Copy {}");
  Both b = both(item);
  // The loop goes over pointers because the record cannot be copied.
  for (const MaybeItemFn* f : {&b.tolerant, &b.precise}) {
    EXPECT_EQ(text_of(f->outer_attributes), as_tokens("#[a] #[b]"));
    EXPECT_TRUE(f->inner_attributes.empty());
    ASSERT_TRUE(f->visibility);
    EXPECT_EQ(syntax::to_tokens(*f->visibility).to_string(), as_tokens("pub(crate)"));
    ASSERT_TRUE(f->signature);
    EXPECT_EQ(syntax::to_tokens(*f->signature).to_string(),
              as_tokens("fn f<T>(x: T) -> u8 where T: Copy"));
    EXPECT_TRUE(f->body_tokens.empty());
    ASSERT_TRUE(f->body_group);
    // An empty body still counts as left whole: there is no statement to match and no content left
    // over, so the source group is kept.
    EXPECT_EQ(f->body_group->origin(), item[item.size() - 1].origin());
    // The body's braces keep the source group's spans, delimiters included.
    const TokenTree& braces = item[item.size() - 1];
    EXPECT_EQ(f->brace_span, braces.span());
    EXPECT_EQ(f->brace_open, braces.open_span());
    EXPECT_EQ(f->brace_close, braces.close_span());
    // The two delimiters must have different spans, or the comparisons above could not notice them
    // being swapped.
    EXPECT_NE(f->brace_open, f->brace_close);
  }
}

TEST(MaybeItemFn, LintInnerAttributesStayInTheBodyLeftWhole) {
  // The trees are `fn`, `f`, the parentheses and the braces, so the body is item[3].
  TokenStream item = LexOrDie("fn f() { #![allow(unreachable_code)] #![deny(unused)] 1 }");
  Both b = both(item);
  EXPECT_TRUE(b.precise.inner_attributes.empty());
  ASSERT_TRUE(b.precise.body_group);
  EXPECT_EQ(b.precise.body_group->origin(), item[3].origin());
  EXPECT_EQ(b.precise.body_tokens.to_string(), item[3].stream().to_string());
}

TEST(MaybeItemFn, InnerAttributesMoveOutOfTheBodyOnlyFromTheFullParse) {
  // One attribute that is not a lint moves them all.
  TokenStream item = LexOrDie("fn f() { #![doc = \"d\"] #[x] let a = 1; a }");
  Both b = both(item);
  EXPECT_EQ(text_of(b.precise.inner_attributes), as_tokens("#![doc = \"d\"]"));
  // `#[x]` has no `!`, so it is an outer attribute of the `let` and stays with its statement.
  EXPECT_EQ(b.precise.body_tokens.to_string(), as_tokens("#[x] let a = 1; a"));
  // Only a body left whole is still the source group.
  EXPECT_FALSE(b.precise.body_group);
  ASSERT_TRUE(b.tolerant.body_group);
  EXPECT_EQ(b.tolerant.body_group->origin(), item[3].origin());
  EXPECT_TRUE(b.tolerant.inner_attributes.empty());
  EXPECT_EQ(b.tolerant.body_tokens.to_string(), as_tokens("#![doc = \"d\"] #[x] let a = 1; a"));
  // The statements leave as the input trees themselves.
  const TokenStream& body = item[3].stream();
  // The attribute moved out was three trees, `#`, `!` and the bracket group, so tree i of the body
  // is tree i + 3 of the source. The sizes are asserted first because the loop indexes both
  // streams.
  ASSERT_EQ(b.precise.body_tokens.size() + 3, body.size());
  for (size_t i = 0; i < b.precise.body_tokens.size(); ++i)
    EXPECT_EQ(b.precise.body_tokens[i].origin(), body[i + 3].origin()) << i;
}

TEST(MaybeItemFn, ABodyThatStopsMatchingItsInputPartWayIsPrintedWhole) {
  // The tail is a tree the engine made: the statements before it still leave as the input
  // trees themselves (the parenthesised group included), the tail as printed.
  TokenStream item = LexOrDie("fn f() -> u8 { let a = 1; let b = (a, 2); b }");
  const TokenTree& braces = item[item.size() - 1];
  TokenStream contents = braces.stream();
  // The new `b` reads the same as the old one and lacks only its origin, so a comparison by text
  // would miss the difference.
  contents[contents.size() - 1] = TokenTree::ident("b");
  TokenTree body = TokenTree::group(Delimiter::Brace, contents, braces.span(), braces.open_span(),
                                    braces.close_span());
  // The rebuilt braces take the origin of the old ones, so the difference lies in their contents
  // alone. Of the 11 trees inside, the first 10 match and are copied from the input; the last is
  // printed.
  body.set_origin(braces.origin());
  item[item.size() - 1] = body;
  ErrorOr<syntax::NodeBox> parsed = syntax::parse_item_fn(item);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  MaybeItemFn f = MaybeItemFn::from_item_fn(std::move(parsed).value());
  EXPECT_FALSE(f.body_group);
  ASSERT_EQ(f.body_tokens.size(), contents.size());
  EXPECT_EQ(f.body_tokens.to_string(), contents.to_string());
  for (size_t i = 0; i < contents.size(); ++i)
    EXPECT_EQ(f.body_tokens[i].origin(), contents[i].origin()) << i;
  // This confirms that the tail really had no origin, which the equality in the loop would not
  // show by itself.
  EXPECT_EQ(f.body_tokens[contents.size() - 1].origin(), kNoOrigin);
}

TEST(MaybeItemFn, TheTolerantParseLeavesTheBodyUnread) {
  // `let = ;` lexes but is no statement, so success here shows the body was not parsed. The last
  // check shows the precise parse refusing the same item. The braces are item[5], after `async`,
  // `unsafe`, `fn`, `f` and the parentheses.
  TokenStream item = LexOrDie("async unsafe fn f(&self) { let = ; }");
  ErrorOr<MaybeItemFn> f = MaybeItemFn::parse(item);
  ASSERT_TRUE(f.ok()) << f.error().message;
  EXPECT_EQ(f->body_tokens.to_string(), as_tokens("let = ;"));
  EXPECT_EQ(f->body_tokens[0].origin(), item[5].stream()[0].origin());
  EXPECT_FALSE(syntax::parse_item_fn(item).ok());
}

TEST(MaybeItemFn, TheTolerantParseRefusesWhatIsNoFunction) {
  // Positions are line:column counted from 1, and "0:0" stands for an error at the end of input,
  // where no token is left to point at. In the last row the array type leaves its second `4`
  // unread, which must be reported as the signature's error although a valid body follows.
  struct Case {
    const char* text;
    const char* message;
    const char* at;
  } cases[] = {
      {"fn f();", "expected curly braces", "1:7"},
      {"fn f()", "unexpected end of input, expected curly braces", "0:0"},
      {"fn f() -> u8 [x]", "expected curly braces", "1:14"},
      {"struct S;", "expected `fn`", "1:1"},
      {"pub fn (x: u8) {}", "expected identifier", "1:8"},
      {"fn f() {} fn g() {}", "unexpected token", "1:11"},
      {"fn f(a: [u8; 4 4]) {}", "unexpected token, expected `]`", "1:16"},
  };
  for (const Case& c : cases) {
    ErrorOr<MaybeItemFn> f = MaybeItemFn::parse(LexOrDie(c.text));
    ASSERT_FALSE(f.ok()) << c.text;
    EXPECT_EQ(f.error().message, c.message) << c.text;
    EXPECT_EQ(At(f.error()), c.at) << c.text;
  }
}

TEST(MaybeItemFn, TheTolerantParseTakesSignaturesNestedAsDeepAsTheCompilerDoes) {
  std::string text = "fn f(x: " + std::string(3000, '&') + "u8) { let = ; }";
  ErrorOr<MaybeItemFn> f = MaybeItemFn::parse(LexOrDie(text));
  ASSERT_TRUE(f.ok()) << f.error().message;
  // The three trees are `let`, `=` and `;`, again a body that the precise parse would refuse.
  EXPECT_EQ(f->body_tokens.size(), 3u);
}

// `Vec<$t>` with `$t` a type fragment past the shallow limit: the first try keeps the fragment
// as one opaque argument and succeeds; the type is read only on the large stack.
TEST(MaybeItemFn, ASignatureThatMetTheShallowLimitIsReadAgainInFull) {
  // Angle brackets are plain punctuation to the lexer, so the list can be lexed in halves around
  // the fragment. Parentheses are a group and have to be built as one below.
  TokenStream params = LexOrDie("x: Vec<");
  params.push(TokenTree::group(
      Delimiter::None,
      LexOrDie(std::string(syntax::ParseContext::kShallowDepth + 50, '&') + "u8")));
  params.append(LexOrDie(">"));
  TokenStream item = LexOrDie("fn f");
  item.push(TokenTree::group(Delimiter::Parenthesis, std::move(params)));
  item.append(LexOrDie("{}"));
  ErrorOr<MaybeItemFn> f = MaybeItemFn::parse(item);
  ASSERT_TRUE(f.ok()) << f.error().message;
  // Success alone would prove little, as the first try succeeds too. The kind of the argument
  // tells whether the fragment was read as a type.
  EXPECT_TRUE(syntax::testing::Contains(*f->signature, syntax::NodeKind::TypeArg));
  EXPECT_FALSE(syntax::testing::Contains(*f->signature, syntax::NodeKind::ConstArg));
}

TEST(MaybeItemFn, ABlockFragmentInItsInvisibleGroupIsTheBody) {
  // How macro_rules passes `$body:block`.
  TokenStream body = LexOrDie("{ 1 }");
  TokenStream item = LexOrDie("fn f() -> u8");
  item.push(TokenTree::group(Delimiter::None, body));
  Both b = both(item);
  for (const MaybeItemFn* f : {&b.tolerant, &b.precise}) {
    EXPECT_EQ(f->body_tokens.to_string(), "1");
    // The span must be that of the braces inside, not of the invisible group around them.
    EXPECT_EQ(f->brace_span, body[0].span());
  }
}

TEST(MaybeItemFn, TheViewSeesTheRecordsFields) {
  Both b = both(LexOrDie("#[a] fn f(a: u8, b: u8,) { a }"));
  // The view holds references, so addresses are compared rather than contents, and it may be used
  // only while `b.precise` is alive.
  MaybeItemFnView v = b.precise.as_ref();
  EXPECT_EQ(&v.outer_attributes, &b.precise.outer_attributes);
  EXPECT_EQ(&v.signature, &b.precise.signature);
  EXPECT_EQ(&v.body_tokens, &b.precise.body_tokens);
  // The parameters and their commas, the trailing one included.
  const std::vector<syntax::Element>& params = signature_params(*v.signature);
  // Two parameters and two commas make four elements, so an index into this list is not a
  // parameter number.
  ASSERT_EQ(params.size(), 4u);
  EXPECT_TRUE(params[0].is_node(syntax::NodeKind::FnParam));
  EXPECT_TRUE(params[3].is_punct(','));
}

}  // namespace
}  // namespace qv::expand
