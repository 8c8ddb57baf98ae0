#include "syntax/template.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "syntax/lexer.h"
#include "syntax/parse_test_util.h"

namespace qv {
namespace {

using syntax::testing::LexOrDie;

// Calls `f` on every tree, group contents included.
void each_tree(const TokenStream& s, const std::function<void(const TokenTree&)>& f) {
  for (const TokenTree& t : s) {
    f(t);
    if (t.is_group()) each_tree(t.stream(), f);
  }
}

const Span kSpan{77, 0, 0};

TEST(Template, TextComesOutAsTheLexerMakesItWithTheGivenSpanEverywhere) {
  const char* code = "#[allow(unused)] fn f() -> u8 { a::b(1) || c; match x { _ => 'l: loop {} } }";
  TokenStream out = tmpl(code, {}, kSpan);
  EXPECT_EQ(out, LexOrDie(code));
  size_t count = 0;
  each_tree(out, [&](const TokenTree& t) {
    ++count;
    EXPECT_EQ(t.span(), kSpan) << t.to_string();
    EXPECT_EQ(t.origin(), kNoOrigin) << t.to_string();
    if (t.is_group()) {
      EXPECT_EQ(t.open_span(), kSpan);
      EXPECT_EQ(t.close_span(), kSpan);
    }
  });
  EXPECT_GT(count, 30u);
  // The default is the call site.
  each_tree(tmpl("{ x }"), [](const TokenTree& t) { EXPECT_TRUE(t.span().is_call_site()); });
}

// Every tree's span in full (id, line and column; a group's delimiters too), in pre-order.
std::vector<uint32_t> span_fields(const TokenStream& s) {
  std::vector<uint32_t> out;
  auto add = [&out](Span sp) { out.insert(out.end(), {sp.id, sp.line, sp.column}); };
  each_tree(s, [&](const TokenTree& t) {
    add(t.span());
    if (t.is_group()) {
      add(t.open_span());
      add(t.close_span());
    }
  });
  return out;
}

// The text lexed once serves every call: each gets the trees and spans that lexing it with
// that call's span would give, whatever span an earlier call had.
TEST(Template, PreLexedTextGivesWhatLexingItEachTimeGives) {
  TokenStream arg = LexOrDie("x.y");
  for (Span span : {Span{77, 3, 9}, Span::call_site(), Span{5, 1, 2}}) {
    TokenStream once = tmpl(QV_TMPL("#[allow(unused)] { let a = #arg; (a, [b::<c>]) } ||= 'l"),
                            {{"arg", arg}}, span);
    TokenStream each =
        tmpl("#[allow(unused)] { let a = #arg; (a, [b::<c>]) } ||= 'l", {{"arg", arg}}, span);
    EXPECT_EQ(once, each);
    EXPECT_EQ(span_fields(once), span_fields(each));
    // Appended to a stream that already holds trees, the same trees follow them.
    TokenStream into = LexOrDie("z;");
    tmpl_into(into, QV_TMPL("#[allow(unused)] { let a = #arg; (a, [b::<c>]) } ||= 'l"),
              {{"arg", arg}}, span);
    TokenStream expected = LexOrDie("z;");
    expected.append(once);
    EXPECT_EQ(into, expected);
    EXPECT_EQ(span_fields(into), span_fields(expected));
    LexOptions options;
    options.origins = false;
    options.span = span;
    TokenStream plain = tmpl(QV_TMPL("a::b(1) || c;"), {}, span);
    EXPECT_EQ(span_fields(plain), span_fields(*lex("a::b(1) || c;", options)));
  }
}

// On the call site the template's own tokens are copied in runs between the placeholders:
// whatever sits around them (`##`, attributes, groups with and without placeholders, a
// repetition with its separator, an operator glued to a placeholder), the result is what
// the text with the arguments written in lexes to, as it is with any other span.
TEST(Template, CallSiteRunsAroundPlaceholdersGiveTheWrittenText) {
  TokenStream x = LexOrDie("x1");
  std::vector<TokenStream> xs{LexOrDie("p"), LexOrDie("q r")};
  const char* code =
      "let a = b + c; ##[inner] #[attr] #x, { d e #x f g } [h i j] (#(#xs),*) k l m ==#x n o";
  TokenStream expected = LexOrDie(
      "let a = b + c; #[inner] #[attr] x1, { d e x1 f g } [h i j] (p, q r) k l m == x1 n o");
  EXPECT_EQ(tmpl(QV_TMPL("let a = b + c; ##[inner] #[attr] #x, { d e #x f g } [h i j] "
                         "(#(#xs),*) k l m ==#x n o"),
                 {{"x", x}, {"xs", xs}}),
            expected);
  EXPECT_EQ(tmpl(code, {{"x", x}, {"xs", xs}}), expected);
  EXPECT_EQ(tmpl(code, {{"x", x}, {"xs", xs}}, kSpan), expected);
  EXPECT_EQ(tmpl("#(#xs)*", {{"xs", xs}}), LexOrDie("p q r"));
}

TEST(Template, OperatorsAreJointPunctsWithTheLastAlone) {
  TokenStream expected{
      TokenTree::ident("a"),
      TokenTree::punct(':', Spacing::Joint),
      TokenTree::punct(':', Spacing::Alone),
      TokenTree::ident("b"),
      TokenTree::punct('=', Spacing::Joint),
      TokenTree::punct('>', Spacing::Alone),
      TokenTree::punct('-', Spacing::Joint),
      TokenTree::punct('>', Spacing::Alone),
      TokenTree::punct('|', Spacing::Joint),
      TokenTree::punct('|', Spacing::Alone),
      TokenTree::punct('!', Spacing::Alone),
      TokenTree::ident("c"),
  };
  EXPECT_EQ(tmpl("a::b => -> || !c"), expected);
}

TEST(Template, PlaceholdersKeepTheirOwnSpans) {
  TokenStream body = LexOrDie("x + 1");
  TokenTree name = LexOrDie("my_fn")[0];
  TokenStream out = tmpl("fn #name() { let __quorvel_attr_span = { #body }; }",
                         {{"name", name}, {"body", body}}, kSpan);
  EXPECT_EQ(out, LexOrDie("fn my_fn() { let __quorvel_attr_span = { x + 1 }; }"));
  // The interpolated tokens are the very input trees; the rebuilt groups take the given span.
  EXPECT_EQ(out[1].span().id, name.span().id);
  EXPECT_EQ(out[1].origin(), 0u);
  const TokenTree& outer = out[3];
  EXPECT_EQ(outer.span(), kSpan);
  EXPECT_EQ(outer.close_span(), kSpan);
  const TokenTree& inner = outer.stream()[3];
  ASSERT_TRUE(inner.is_group(Delimiter::Brace));
  EXPECT_EQ(inner.span(), kSpan);
  ASSERT_EQ(inner.stream().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(inner.stream()[i].span(), body[i].span());
    EXPECT_EQ(inner.stream()[i].origin(), body[i].origin());
  }
}

TEST(Template, EveryOneOfManyArgumentsGoesInPlace) {
  TokenStream a = LexOrDie("a"), b = LexOrDie("b"), c = LexOrDie("c"), d = LexOrDie("d"),
              e = LexOrDie("e");
  TokenStream f = LexOrDie("f"), g = LexOrDie("g"), h = LexOrDie("h"), i = LexOrDie("i j");
  TokenStream out = tmpl(
      QV_TMPL("#i #h #g #f #e #d #c #b #a"),
      {{"a", a}, {"b", b}, {"c", c}, {"d", d}, {"e", e}, {"f", f}, {"g", g}, {"h", h}, {"i", i}});
  EXPECT_EQ(out, LexOrDie("i j h g f e d c b a"));
  EXPECT_THROW(tmpl("#a #b", {{"a", a},
                              {"b", b},
                              {"c", c},
                              {"d", d},
                              {"e", e},
                              {"f", f},
                              {"g", g},
                              {"h", h},
                              {"i", i}}),
               std::logic_error);
}

TEST(Template, PunctBeforeAPlaceholderIsAlone) {
  // The lexer sees `&#x` as a joint `&`; after substitution `&` is an operator of its own.
  TokenStream out = tmpl("&#x - #(#xs)*",
                         {{"x", LexOrDie("y")}, {"xs", std::vector<TokenStream>{LexOrDie("-z")}}});
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].spacing(), Spacing::Alone);
  EXPECT_EQ(out[2].spacing(), Spacing::Alone);
  EXPECT_EQ(out, LexOrDie("& y - - z"));
}

TEST(Template, Repetitions) {
  std::vector<TokenStream> names{LexOrDie("a"), LexOrDie("r#b")};
  std::vector<TokenStream> values{LexOrDie("1"), LexOrDie("f(2)")};
  TokenStream level = LexOrDie("::quorvel::Level::INFO");
  struct Case {
    const char* code;
    const char* expected;
  };
  const Case cases[] = {
      {"span!(#level, #(#names = #values),*)", "span!(::quorvel::Level::INFO, a = 1, r#b = f(2))"},
      {"#(let #names = #values;)* #level", "let a = 1; let r#b = f(2); ::quorvel::Level::INFO"},
      {"[#(#names)|*] #level #(#values)*", "[a | r#b] ::quorvel::Level::INFO 1 f(2)"},
      // A plain argument inside a repetition is repeated with it.
      {"#(#level + #names = #values),*",
       "::quorvel::Level::INFO + a = 1, ::quorvel::Level::INFO + r#b = f(2)"},
  };
  for (const Case& c : cases) {
    TokenStream out = tmpl(c.code, {{"names", names}, {"values", values}, {"level", level}}, kSpan);
    EXPECT_EQ(out, LexOrDie(c.expected)) << c.code << " gave " << out.to_string();
  }
  // The separator is alone although the lexer saw `,*`.
  TokenStream out = tmpl("#(#names),*", {{"names", names}});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].spacing(), Spacing::Alone);
  // An empty list expands to nothing; what it names still counts as used.
  EXPECT_EQ(tmpl("f(#(#level: #none),*)", {{"none", std::vector<TokenStream>{}}, {"level", level}}),
            LexOrDie("f()"));
}

TEST(Template, HashesThatAreNotPlaceholders) {
  TokenStream out =
      tmpl("#[allow(clippy::all)] #![x] ## y #(#a)* r#type", {{"a", std::vector<TokenStream>{}}});
  EXPECT_EQ(out, LexOrDie("#[allow(clippy::all)] #![x] # y r#type"));
}

TEST(Template, StringLiteralsPassThrough) {
  TokenStream out = tmpl("compile_error!(\"attempting to skip non-existent parameter\")");
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[2].stream()[0].text(), "\"attempting to skip non-existent parameter\"");
}

TEST(Template, MisuseThrowsLogicError) {
  std::vector<TokenStream> two{LexOrDie("a"), LexOrDie("b")};
  std::vector<TokenStream> one{LexOrDie("c")};
  TokenStream x = LexOrDie("x");
  struct Case {
    std::function<TokenStream()> call;
    const char* message;
  };
  const Case cases[] = {
      {[&] {
         return tmpl("f(#y)", {{"x", x}});
       },
       "unknown placeholder `#y`"},
      {[&] {
         return tmpl("f(#(#y)*)", {{"x", x}});
       },
       "unknown placeholder `#y`"},
      {[&] {
         return tmpl("f()", {{"x", x}});
       },
       "argument `x` is not used"},
      {[&] {
         return tmpl("f(#x, #x)", {{"x", x}, {"x", x}});
       },
       "argument `x` is given twice"},
      {[&] { return tmpl("f(\"open)"); }, "template does not lex: unterminated double quote"},
      {[&] {
         return tmpl("f(#two)", {{"two", two}});
       },
       "list argument `#two` outside a repetition"},
      {[&] {
         return tmpl("#(#two #one),*", {{"two", two}, {"one", one}});
       },
       "lists of different lengths in one repetition: `#two` has 2 elements, `#one` has 1"},
      {[&] {
         return tmpl("#(#x),*", {{"x", x}});
       },
       "repetition that names no list argument"},
      {[&] {
         return tmpl("#(#two) x", {{"two", two}});
       },
       "without `*`"},
      {[&] {
         return tmpl("#(#(#two)*)*", {{"two", two}});
       },
       "nested repetition"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no throw, expected: " << c.message;
    } catch (const std::logic_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace qv
