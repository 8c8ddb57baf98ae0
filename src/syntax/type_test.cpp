/*
 * Checks the type parser by feeding it short Rust snippets and looking at the resulting node
 * kinds, the tokens left unread, the printed tokens and the error messages. Tables of cases cover
 * the plain forms and the failures through shared helpers. Where the stopping point or token
 * identity matters, a test builds its own stream, context and cursor, calls the parser directly
 * and then inspects the cursor or the output of `to_tokens`. The stream is kept in a named
 * variable beside the cursor that reads it.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "syntax/parse_test_util.h"

namespace qv::syntax {
namespace {

using namespace qv::syntax::testing;

// Fixes the options at their default, giving the one-argument form that the helpers take; with it,
// `+` is allowed at the top level.
ErrorOr<NodeBox> Ty(Cursor& c) {
  return type(c);
}

// Each row gives a text, the kind of its outermost node and, where useful, a kind from deeper in
// the tree. That second kind need not be a direct child: in `&(A + B)` the TypeDynTrait sits
// inside a TypeParen.
TEST(TypeParse, EveryKindRoundTrips) {
  const KindCase cases[] = {
      {"u8", NodeKind::TypePath},
      {"::std::collections::HashMap<K, V,>", NodeKind::TypePath, NodeKind::GenericArgs},
      {"Vec<Vec<Vec<u8>>>", NodeKind::TypePath, NodeKind::TypeArg},
      {"<T as Iterator>::Item", NodeKind::TypePath, NodeKind::QualifiedSelf},
      {"<Vec<T> as IntoIterator<>>::IntoIter", NodeKind::TypePath, NodeKind::QualifiedSelf},
      {"<T>::Assoc", NodeKind::TypePath, NodeKind::QualifiedSelf},
      {"Self", NodeKind::TypePath},
      {"crate::a::B", NodeKind::TypePath},
      {"super::super::B", NodeKind::TypePath},
      {"Vec::<u8>", NodeKind::TypePath, NodeKind::GenericArgs},
      {"Option<&'a str>", NodeKind::TypePath, NodeKind::TypeRef},
      {"&'a mut T", NodeKind::TypeRef, NodeKind::Lifetime},
      {"&&T", NodeKind::TypeRef},
      {"*const u8", NodeKind::TypePtr},
      {"*mut *const [u8]", NodeKind::TypePtr, NodeKind::TypeSlice},
      {"[T]", NodeKind::TypeSlice},
      {"()", NodeKind::TypeTuple},
      {"(u8,)", NodeKind::TypeTuple},
      {"(u8, (i32, String))", NodeKind::TypeTuple},
      {"(u8)", NodeKind::TypeParen},
      {"!", NodeKind::TypeNever},
      {"_", NodeKind::TypeInfer},
      {"fn()", NodeKind::TypeFnPtr},
      {"fn(u8) -> u8", NodeKind::TypeFnPtr, NodeKind::RetType},
      {"unsafe extern \"C\" fn(*const u8, ...) -> i32", NodeKind::TypeFnPtr, NodeKind::Abi},
      {"extern fn(x: u8, _: i32)", NodeKind::TypeFnPtr, NodeKind::FnPtrParam},
      {"fn(#[cfg(x)] a: u8, #[attr] ...)", NodeKind::TypeFnPtr, NodeKind::Attr},
      {"for<'a> fn(&'a u8) -> &'a u8", NodeKind::TypeFnPtr, NodeKind::ForBinder},
      {"for<'a> unsafe fn(&'a u8)", NodeKind::TypeFnPtr, NodeKind::ForBinder},
      {"impl Iterator<Item = u8> + Send + 'a", NodeKind::TypeImplTrait, NodeKind::AssocArg},
      {"impl Fn(u8, u16) -> u8", NodeKind::TypeImplTrait, NodeKind::ParenArgs},
      {"impl Sized + use<'a, T, Self>", NodeKind::TypeImplTrait, NodeKind::UseBoundArgs},
      {"impl ~const Drop + const Clone + async Fn()", NodeKind::TypeImplTrait},
      {"impl for<'a> Fn(&'a u8) + ?Sized", NodeKind::TypeImplTrait, NodeKind::ForBinder},
      {"dyn Fn() + Send", NodeKind::TypeDynTrait},
      {"dyn for<'a> Fn(&'a u8) -> &'a u8 + Send", NodeKind::TypeDynTrait},
      {"Box<dyn Error + Send + Sync + 'static>", NodeKind::TypePath, NodeKind::TypeDynTrait},
      // Trait objects of older code, without `dyn`.
      {"Box<Fn() + Send>", NodeKind::TypePath, NodeKind::TypeDynTrait},
      {"Fn(u8) -> u8 + Send + 'static", NodeKind::TypeDynTrait},
      {"&(dyn A + B)", NodeKind::TypeRef, NodeKind::TypeParen},
      {"&(A + B)", NodeKind::TypeRef, NodeKind::TypeDynTrait},
      {"for<'a> Tr<'a> + Send", NodeKind::TypeDynTrait, NodeKind::ForBinder},
      {"Box<for<'a> ?Tr<'a>>", NodeKind::TypePath, NodeKind::ForBinder},
      {"m!(x y)", NodeKind::TypeMacro, NodeKind::MacroCall},
      {"a::m![x]", NodeKind::TypeMacro},
      {"Foo<3, -1, true, 'b'>", NodeKind::TypePath, NodeKind::ConstArg},
      {"Foo<N>", NodeKind::TypePath, NodeKind::TypeArg},
      {"Tr<Assoc<'a> = u8, Item: Clone + 'a, N = 3>", NodeKind::TypePath, NodeKind::AssocArg},
      {"Result<(), Box<dyn std::error::Error>>", NodeKind::TypePath, NodeKind::TypeTuple},
  };
  ExpectKinds(cases, Ty);
}

// These forms reach the expression parser. In `[[u8; N]; 2 * M]` the element is itself an array
// and the outer length is a whole expression, not a single token.
TEST(TypeParse, ArraysAndBlockArgumentsUseExpressions) {
  const KindCase cases[] = {
      {"[u8; 4]", NodeKind::TypeArray},
      {"[[u8; N]; 2 * M]", NodeKind::TypeArray},
      {"Foo<{ N + 1 }>", NodeKind::TypePath, NodeKind::Block},
  };
  ExpectKinds(cases, Ty);
}

TEST(TypeParse, AssociatedBindingNeedsPlainName) {
  // `a::B = T` and `Vec<u8>: X` are no bindings; a type followed by `==` is none either.
  NodeBox n = ParseAll("Tr<A = u8, B<'a> = u8>", Ty);
  ASSERT_TRUE(n);
  // Walks from the TypePath to its path, on to the first segment and then to the argument list
  // behind the name `Tr`. The fixed indexes depend on that tree shape, so a change in how paths
  // are built shows up here.
  auto assoc = n->elems[0].node->elems[0].node->elems[1].node->children(NodeKind::AssocArg);
  // Both `A = u8` and `B<'a> = u8` count, so a name with its own arguments is still a binding.
  EXPECT_EQ(assoc.size(), 2u);
  ParseContext ctx;
  TokenStream ts = LexOrDie("Tr<a::B = u8>");
  Cursor c(ts, ctx);
  auto r = type(c);
  ASSERT_FALSE(r.ok());
  // `a::B` is taken as an ordinary type argument, after which only `,` or `>` can follow, so the
  // error falls on `=`.
  EXPECT_EQ(r.error().message, "expected `,` or `>`");
}

TEST(TypeParse, PlusOnlyWhereAllowedAndGreaterThanSplits) {
  // After `&`, `dyn A + B` stops before `+`.
  TokenStream ts = LexOrDie("&dyn A + B");
  ParseContext ctx;
  Cursor c(ts, ctx);
  auto r = type(c);
  ASSERT_TRUE(r.ok());
  // The parse succeeds and the `+` is left over: stopping early is not an error for `type` itself,
  // and the caller decides what the rest means.
  EXPECT_TRUE(c.peek_punct('+'));

  // `>>=` after nested arguments: both `>` close a list, `=` is left, spacing kept.
  TokenStream ts2 = LexOrDie("Vec<Vec<u8>>= x");
  Cursor c2(ts2, ctx);
  auto r2 = type(c2);
  ASSERT_TRUE(r2.ok());
  EXPECT_TRUE(c2.peek_punct('='));
  TokenStream out = to_tokens(**r2);
  // The seven tokens are `Vec`, `<`, `Vec`, `<`, `u8`, `>`, `>`, so indexes 5 and 6 are the
  // closing brackets. Both stay Joint because each touched another punctuation character in the
  // input, the second one the unread `=`.
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[5].spacing(), Spacing::Joint);
  EXPECT_EQ(out[6].spacing(), Spacing::Joint);
  EXPECT_EQ(out[6].origin(), ts2[6].origin());

  // Without `+` allowed (after `as`, in `Fn() -> T`), `impl A + B` keeps one bound.
  TokenStream ts3 = LexOrDie("impl A + B");
  Cursor c3(ts3, ctx);
  auto r3 = type(c3, TypeOptions{false});
  ASSERT_TRUE(r3.ok());
  // `impl A` is consumed; `+` and `B` are the two tokens that remain.
  EXPECT_EQ(c3.remaining(), 2u);
}

TEST(TypeParse, InvisibleGroups) {
  // `&$t` where `$t:ty` was `Vec<u8>`, and one whose contents are no type.
  TokenStream inner = LexOrDie("Vec<u8>");
  TokenStream junk = LexOrDie("+ +");
  // The first pass wraps a valid type, the second `+ +`, which no type can start with. Both must
  // succeed, since a group that is no type is kept whole.
  for (bool ok : {true, false}) {
    TokenTree g = TokenTree::group(Delimiter::None, ok ? inner : junk);
    // An arbitrary mark that lets the test recognise this very group in the printed output.
    g.set_origin(7);
    TokenStream ts{TokenTree::punct('&'), g};
    ParseContext ctx;
    Cursor c(ts, ctx);
    auto r = type(c);
    ASSERT_TRUE(r.ok()) << ok;
    EXPECT_TRUE(c.at_end());
    Node* group = (*r)->child(NodeKind::TypeGroup);
    ASSERT_NE(group, nullptr);
    // `group()` is set only when the contents were parsed and stored with their children. The junk
    // group is pushed as a plain token and leaves it null.
    EXPECT_EQ(group->group() != nullptr, ok);
    EXPECT_EQ(Contains(*group, NodeKind::TypePath), ok);
    TokenStream out = to_tokens(**r);
    // Index 0 is `&`, so index 1 is the group, with its origin intact in both passes.
    EXPECT_EQ(out[1].origin(), 7u);
  }
}

TEST(TypeParse, AnInvisibleBoundListPrintsInParentheses) {
  // `&'static $t` with `$t:ty` = `dyn A + Send`: a copy of the invisible group would not
  // group for the compiler ("ambiguous `+`"), parentheses do. A path needs none.
  for (const char* text : {"dyn A + Send", "impl A + Send", "Vec<u8>"}) {
    TokenTree g = TokenTree::group(Delimiter::None, LexOrDie(text));
    g.set_origin(7);
    TokenStream ts = LexOrDie("&'static");
    ts.push(g);
    ParseContext ctx;
    Cursor c(ts, ctx);
    auto r = type(c);
    ASSERT_TRUE(r.ok()) << text;
    TokenStream out = to_tokens(**r);
    // Parentheses are a single group tree, so the printed length must match the input whether or
    // not they were added.
    ASSERT_EQ(out.size(), ts.size()) << text;
    const TokenTree& last = out[out.size() - 1];
    // Among these texts a `+` marks exactly those with more than one bound, the first two;
    // `Vec<u8>` takes the other branch.
    bool bounds = std::string_view(text).find('+') != std::string_view::npos;
    if (bounds) {
      ASSERT_TRUE(last.is_group(Delimiter::Parenthesis)) << text;
      // The parentheses must hold one tree that still carries origin 7, so the marked group is
      // enclosed and not flattened into its tokens.
      ASSERT_EQ(last.stream().size(), 1u);
      EXPECT_EQ(last.stream()[0].origin(), 7u);
    } else {
      EXPECT_EQ(last.origin(), 7u);
    }
  }
}

// Rows hold the text, the message and the position. Running out of input at the top level is
// reported at `0:0`, while inside a group the position is that of the closing delimiter: in `(u8,
// &)` that is column 7. Angle brackets form no group, so `Vec<u8` counts as the top-level case.
TEST(TypeParse, Errors) {
  const ErrorCase cases[] = {
      {"&", "unexpected end of input, expected type", "0:0"},
      {"(u8, &)", "unexpected end of input, expected type", "1:7"},
      {"{}", "expected type", "1:1"},
      {"*u8", "expected `const` or `mut`", "1:2"},
      {"Vec<u8", "unexpected end of input, expected `,` or `>`", "0:0"},
      {"Vec<u8 u8>", "expected `,` or `>`", "1:8"},
      {"(u8 u8)", "expected `,` or `)`", "1:5"},
      {"[u8 u8]", "expected `;` or `]`", "1:5"},
      {"fn x", "expected `(`", "1:4"},
      {"unsafe u8", "expected `fn`", "1:8"},
      {"fn(u8 u8)", "expected `,` or `)`", "1:7"},
      {"impl", "unexpected end of input, expected trait or lifetime", "0:0"},
      {"impl 3", "expected trait or lifetime", "1:6"},
      {"dyn ?3", "expected trait", "1:6"},
      {"<T as Tr>", "expected `::`", "0:0"},
      {"<T Tr>::x", "expected `as` or `>`", "1:4"},
      {"Vec<fn>", "expected `(`", "1:7"},
      {"a::b<", "unexpected end of input, expected type", "0:0"},
  };
  ExpectErrors(cases, Ty);
}

TEST(TypeParse, DeepNestingIsAnErrorNotACrash) {
  for (const char* unit : {"&", "Vec<", "(", "[", "*const ", "<"}) {
    std::string text;
    // Twice the shallow limit puts every unit well past it, and each one nests by a different
    // route: references, arguments, groups, pointers and qualified paths.
    for (int i = 0; i < 2 * ParseContext::kShallowDepth; ++i) text += unit;
    text += "u8";
    std::string closing;
    if (std::string(unit) == "(") closing = ")";
    if (std::string(unit) == "[") closing = "]";
    // Closes what was opened, so that depth is the only thing wrong with the text. Two levels of
    // `<` give `<<u8>::A>::A`; `&` and `*const ` need no closing.
    for (int i = 0; i < 2 * ParseContext::kShallowDepth; ++i) {
      if (std::string(unit) == "Vec<") text += ">";
      if (std::string(unit) == "<") text += ">::A";
      text += closing;
    }
    SCOPED_TRACE(unit);
    Diagnostic d = ParseError(text, Ty);
    // Matches only part of the message, so its other wording may change freely.
    EXPECT_NE(d.message.find("nested too deeply"), std::string::npos) << d.message;
  }
}

}  // namespace
}  // namespace qv::syntax
