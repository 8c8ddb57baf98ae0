#include "expand/record_type.h"

#include <gtest/gtest.h>

#include <string>

#include "expand/item_fn.h"
#include "syntax/lexer.h"
#include "syntax/parse_test_util.h"
#include "syntax/parser.h"

namespace qv::expand {
namespace {

using syntax::testing::ParseAll;

syntax::NodeBox parse_fn(std::string_view text, TokenStream* tokens = nullptr) {
  TokenStream lexed = syntax::testing::LexOrDie(text);
  if (tokens) *tokens = lexed;
  auto f = syntax::parse_item_fn(lexed);
  EXPECT_TRUE(f.ok()) << text << ": " << (f.ok() ? "" : f.error().message);
  return f.ok() ? std::move(f).value() : syntax::NodeBox();
}

const std::vector<syntax::Element>& params_of(const syntax::NodeBox& f) {
  return signature_params(*f->child(syntax::NodeKind::Signature));
}

// "a:V b:D": each entry's identifier and how it is recorded.
std::string walked(const std::vector<ParamName>& names) {
  std::string out;
  for (const ParamName& n : names) {
    if (!out.empty()) out += ' ';
    out += n.ident.text() + (n.record_type == RecordType::Value ? ":V" : ":D");
  }
  return out;
}

TEST(ParamNames, EachParameterFormAndType) {
  struct Row {
    const char* params;
    const char* entries;
  } rows[] = {
      // The by-value names, behind references and whatever the path before them.
      {"x: u8, s: &str, t: &mut String, u: std::string::String, n: core::num::NonZeroU32",
       "x:V s:V t:V u:V n:V"},
      {"mut x: u32, &y: &u8, ref z: bool, s: &&'a str, b: ::core::primitive::bool",
       "x:V y:V z:V s:V b:V"},
      // Only the last segment's name counts: not its generic arguments, not what it names.
      {"w: std::num::Wrapping<Vec<u8>>, m: my_mod::u8, q: <T as Tr>::f64", "w:V m:V q:V"},
      {"c: char, v: Vec<u8>, o: Option<u8>, b: Box<u8>, x: Self, y: U8, z: r#u8",
       "c:D v:D o:D b:D x:D y:D z:D"},
      {"p: *const u8, t: (u8, u8), a: [u8; 4], s: &[u8], i: impl Into<u8>, g: (u8)",
       "p:D t:D a:D s:D i:D g:D"},
      {"f: fn(u8) -> u8, d: &dyn Send, n: !, m: ty!(u8), e: _", "f:D d:D n:D m:D e:D"},
      // Inside tuples, structs and tuple structs everything is recorded through Debug.
      {"(a, b): (u8, String), &(c, &d): &(u8, u8)", "a:D b:D c:D d:D"},
      {"Point { x, y: py, .. }: Point, Pair(first, _): Pair", "x:D py:D first:D"},
      {"S { inner: (a, T(b)), ref c }: S", "a:D b:D c:D"},
      // `@` binds its own name; the subpattern binds nothing here.
      {"n @ 1..=9: u8, ref mut o @ Some(inner): Option<u8>", "n:V o:D"},
      {"r#type: u8, r#mod: Vec<u8>", "r#type:V r#mod:D"},
      // Patterns that bind no name give no entry.
      {"[a, b]: [u8; 2], _: u8, (x): u8, 0: u8, (A | B): E, m!(): u8, E::V: E", ""},
      // The receiver is `self` whatever its form, never classified by its type.
      {"&self, a: u8, (b, c): (u8, u8)", "self:D a:V b:D c:D"},
      {"self: Box<Self>", "self:D"},
      {"mut self: u8", "self:D"},
      {"&'a mut self", "self:D"},
  };
  for (const Row& r : rows) {
    std::string text = std::string("fn f(") + r.params + ") {}";
    syntax::NodeBox f = parse_fn(text);
    if (!f) continue;
    EXPECT_EQ(walked(walk_params(params_of(f))), r.entries) << text;
  }
}

TEST(ParamNames, IdentifiersKeepTheirTokensAndTheReceiverSpansItsParameter) {
  TokenStream tokens;
  syntax::NodeBox f = parse_fn("fn f(#[a] &'a mut self, (x, y): (u8, u8)) {}", &tokens);
  ASSERT_TRUE(f);
  std::vector<ParamName> names = walk_params(params_of(f));
  ASSERT_EQ(names.size(), 3u);
  const TokenStream& params = tokens[2].stream();
  // The receiver's new `self` spans the whole parameter, attributes included, and is no
  // input tree.
  EXPECT_EQ(names[0].ident.span(), params[0].span());
  EXPECT_EQ(names[0].ident.span().column, 6u);
  EXPECT_EQ(names[0].ident.origin(), kNoOrigin);
  // A binding is the user's identifier itself.
  const TokenTree& x = params[8].stream()[0];
  ASSERT_TRUE(x.is_ident("x"));
  EXPECT_EQ(names[1].ident.span(), x.span());
  EXPECT_EQ(names[1].ident.origin(), x.origin());
}

TEST(ParamNames, NestingAsDeepAsTheCompilerTakesIsWalkedWithoutRecursion) {
  const int depth = 3000;
  std::string refs(depth, '&');
  std::string tuple_open(depth, '('), tuple_close;
  for (int i = 0; i < depth; ++i) tuple_close += ",)";
  std::string text =
      "fn f(" + refs + "x: " + refs + "str, " + tuple_open + "y" + tuple_close + ": T) {}";
  syntax::NodeBox f = parse_fn(text);
  ASSERT_TRUE(f);
  EXPECT_EQ(walked(walk_params(params_of(f))), "x:V y:D");
}

TEST(ParamNames, ParametersUnderCfgAreMarkedConditional) {
  syntax::NodeBox f = parse_fn(
      "fn f(#[cfg(any())] gone: u8, kept: u8, #[cfg_attr(all(), allow(unused))] (a, b): T, "
      "#[allow(unused)] c: u8) {}");
  ASSERT_TRUE(f);
  std::vector<ParamName> names = walk_params(params_of(f));
  EXPECT_EQ(walked(names), "gone:V kept:V a:D b:D c:V");
  std::vector<bool> conditional;
  for (const ParamName& n : names) conditional.push_back(n.conditional);
  EXPECT_EQ(conditional, (std::vector<bool>{true, false, true, true, false}));
}

// One pattern on its own: the given classification holds at its top and under references
// only, whatever it is.
TEST(ParamNames, OnePatternTakesTheGivenClassificationAtItsTop) {
  struct Row {
    const char* pattern;
    RecordType given;
    const char* entries;
  };
  const Row rows[] = {
      {"mut x", RecordType::Value, "x:V"},
      {"&&x", RecordType::Value, "x:V"},
      {"x", RecordType::Debug, "x:D"},
      {"(a, &b)", RecordType::Value, "a:D b:D"},
      {"S { x, y: ref z }", RecordType::Value, "x:D z:D"},
      {"_", RecordType::Value, ""},
  };
  for (const Row& r : rows) {
    syntax::NodeBox pattern = ParseAll(r.pattern, syntax::pattern);
    ASSERT_TRUE(pattern) << r.pattern;
    EXPECT_EQ(walked(param_names(std::move(pattern), r.given)), r.entries) << r.pattern;
  }
}

TEST(ParamNames, AVariadicOrAnonymousParameterGivesNoEntry) {
  syntax::NodeBox f = parse_fn("unsafe extern \"C\" fn f(a: u8, args: ...) {}");
  ASSERT_TRUE(f);
  EXPECT_EQ(walked(walk_params(params_of(f))), "a:V");

  // `fn f(u8)` of a 2015 trait: a parameter with a type and no pattern.
  syntax::NodeBox ty = ParseAll("u8", [](syntax::Cursor& c) { return syntax::type(c); });
  ASSERT_TRUE(ty);
  std::vector<syntax::Element> params;
  syntax::NodeBox anonymous = syntax::make_node(syntax::NodeKind::FnParam);
  anonymous->push(std::move(ty));
  params.push_back(syntax::Element::of_node(std::move(anonymous)));
  EXPECT_TRUE(walk_params(params).empty());
}

}  // namespace
}  // namespace qv::expand
