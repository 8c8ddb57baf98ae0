// Where the generated tokens point. The text of every shape is in the golden cases under
// testdata/block/; these tests check the spans that text comparison ignores.
#include "expand/gen_block.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "attr/args.h"
#include "syntax/parse_test_util.h"

namespace qv::expand {
namespace {

using syntax::testing::LexOrDie;

// A signature parsed from `sig`, kept alive with its tokens.
struct Params {
  TokenStream tokens;
  syntax::NodeBox signature;
  const std::vector<syntax::Element>& elems() const { return signature->group()->children; }
};

Params ParseParams(std::string_view sig) {
  Params p;
  p.tokens = LexOrDie(sig);
  syntax::ParseContext ctx;
  syntax::Cursor c(p.tokens, ctx);
  auto r = syntax::signature(c);
  EXPECT_TRUE(r.ok()) << sig;
  p.signature = std::move(r).value();
  return p;
}

attr::InstrumentArgs Args(std::string_view text) {
  auto r = attr::parse_args(LexOrDie(text));
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error().message);
  return r.ok() ? std::move(r).value() : attr::InstrumentArgs{};
}

// Every tree in order, group contents after their group.
void Each(const TokenStream& s, const std::function<void(const TokenTree&)>& f) {
  for (const TokenTree& t : s) {
    f(t);
    if (t.is_group()) Each(t.stream(), f);
  }
}

std::string Where(Span s) {
  return std::to_string(s.line) + ":" + std::to_string(s.column);
}

// The spans of every identifier `name` in the output, in order.
std::vector<std::string> SpansOf(const TokenStream& out, std::string_view name) {
  std::vector<std::string> spans;
  Each(out, [&](const TokenTree& t) {
    if (t.is_ident(name)) spans.push_back(Where(t.span()));
  });
  return spans;
}

// The body block at line 3 of its own text, so that its span is told apart from the call site
// (0:0) and from the signature's tokens on line 1.
struct Body {
  TokenStream tokens = LexOrDie("\n\n  { work() }");
  const TokenTree& block() const { return tokens[0]; }
};

TEST(GenBlock, EventValuesAndTheirChecksStandAtTheirKeywordsWhileTheTemplatesUseTheBlockSpan) {
  Body body;
  Params params = ParseParams("fn f(n: u8)");
  for (bool is_async : {false, true}) {
    SCOPED_TRACE(is_async ? "async" : "sync");
    TokenStream out =
        gen_block(body.block(), params.elems(), is_async, Args("ret, err"), "f", nullptr);
    // `Ok(x) => { event(return = ?check(&x)); from_ok(x) }`, the same for `Err(e)`: each name is
    // one token spanned at its keyword, `ret` (1:1) or `err` (1:6), wherever it is bound or
    // read, and so are the checks and the rebuilt result, where a missing trait, or a function
    // that returns no `Result`, is shown.
    EXPECT_EQ(SpansOf(out, "x"), (std::vector<std::string>{"1:1", "1:1", "1:1"}));
    EXPECT_EQ(SpansOf(out, "e"), (std::vector<std::string>{"1:6", "1:6", "1:6"}));
    EXPECT_EQ(SpansOf(out, "Ok"), (std::vector<std::string>{"3:3"}));
    EXPECT_EQ(SpansOf(out, "Err"), (std::vector<std::string>{"3:3"}));
    for (const char* rebuilt : {"from_ok", "from_err"})
      EXPECT_EQ(SpansOf(out, rebuilt), (std::vector<std::string>{"1:6"})) << rebuilt;
    for (const std::string& at : SpansOf(out, "RetDebug")) EXPECT_EQ(at, "1:1");
    for (const char* check : {"ErrDisplay", "ErrResult"}) {
      EXPECT_FALSE(SpansOf(out, check).empty()) << check;
      for (const std::string& at : SpansOf(out, check)) EXPECT_EQ(at, "1:6") << check;
    }
    for (const std::string& at : SpansOf(out, "event")) EXPECT_EQ(at, "0:0");
    for (const char* tmpl_word : {"match", "allow"}) {
      for (const std::string& at : SpansOf(out, tmpl_word)) EXPECT_EQ(at, "3:3") << tmpl_word;
    }
    // The span and its guard or future are the caller's: call site.
    for (const std::string& at : SpansOf(out, "__quorvel_attr_span")) EXPECT_EQ(at, "0:0");
    // The block itself goes out as the very input tree.
    bool found = false;
    Each(out, [&](const TokenTree& t) { found = found || t.origin() == body.block().origin(); });
    EXPECT_TRUE(found);
  }
}

TEST(GenBlock, ShapesWithoutEventsPutTheBlockSpanOnlyWhereTheTemplateSays) {
  Body body;
  Params params = ParseParams("fn f()");
  TokenStream sync = gen_block(body.block(), params.elems(), false, Args(""), "f", nullptr);
  // `{ guard block }`: its braces carry the block's span, and no lint level is written.
  ASSERT_EQ(sync.size(), 1u);
  EXPECT_TRUE(sync[0].is_group(Delimiter::Brace));
  EXPECT_EQ(Where(sync[0].span()), "3:3");
  EXPECT_TRUE(SpansOf(sync, "warn").empty());
  EXPECT_TRUE(SpansOf(sync, "allow").empty());
  // The span and its guard in one call of the caller's.
  EXPECT_EQ(SpansOf(sync, "enter_span"), (std::vector<std::string>{"0:0"}));
  EXPECT_TRUE(SpansOf(sync, "level_enabled").empty());

  TokenStream async = gen_block(body.block(), params.elems(), true, Args(""), "f", nullptr);
  // `let __quorvel_instrument_future = async move «block»;`: only `async move` carry it.
  EXPECT_EQ(SpansOf(async, "async"), (std::vector<std::string>{"3:3"}));
  EXPECT_EQ(SpansOf(async, "move"), (std::vector<std::string>{"3:3"}));
  EXPECT_EQ(SpansOf(async, "let"), (std::vector<std::string>{"0:0", "0:0"}));
}

// `compile_error!("...")`, the tokens of the first unmatched `skip` name standing in for it.
void ExpectSkipError(const TokenStream& out, const std::string& at) {
  bool found = false;
  Each(out, [&](const TokenTree& t) {
    if (!t.is_ident("compile_error")) return;
    found = true;
    EXPECT_EQ(Where(t.span()), at);
  });
  EXPECT_TRUE(found);
  // Its `!`, group and literal carry the same span.
  Each(out, [&](const TokenTree& t) {
    if (t.is_literal() && t.text() == "\"attempting to skip non-existent parameter\"") {
      EXPECT_EQ(Where(t.span()), at);
    }
  });
}

// The head comes first and the shape follows it unchanged, whatever the shape.
TEST(GenBlock, TheHeadOpensEveryShape) {
  Body body;
  Params params = ParseParams("fn f(n: u8)");
  TokenStream head = LexOrDie("#![a] {}");
  for (const char* args : {"", "ret", "err", "ret, err"}) {
    for (bool is_async : {false, true}) {
      SCOPED_TRACE(std::string(args) + (is_async ? " async" : " sync"));
      TokenStream alone =
          gen_block(body.block(), params.elems(), is_async, Args(args), "f", nullptr);
      TokenStream led =
          gen_block(body.block(), params.elems(), is_async, Args(args), "f", nullptr, head);
      TokenStream want = head;
      want.append(alone);
      ASSERT_EQ(led, want);
      for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(led[i].origin(), head[i].origin());
    }
  }
}

TEST(GenBlock, SkipOfAMissingParameterReportsTheFirstWrittenAndKeepsTheBody) {
  Body body;
  Params params = ParseParams("fn f(a: u8)");
  TokenStream out =
      gen_block(body.block(), params.elems(), false, Args("skip(a, zz, b), ret"), "f", nullptr);
  ExpectSkipError(out, "1:9");
  EXPECT_EQ(SpansOf(out, "compile_error").size(), 1u);
  EXPECT_TRUE(SpansOf(out, "span").empty()) << "no span constructor beside the error";
  EXPECT_EQ(SpansOf(out, "call_once").size(), 1u) << "the rest is generated";
}

// Whether `snippet`'s tokens appear in `out`, printed the same way.
bool Has(const TokenStream& out, std::string_view snippet) {
  return out.to_string().find(LexOrDie(snippet).to_string()) != std::string::npos;
}

TEST(GenBlock, SelfTypeExposesUnderscoreSelfAsSelf) {
  Body body;
  Params params = ParseParams("fn __inner(_self: &Widget, n: u8)");
  syntax::NodeBox widget =
      syntax::testing::ParseAll("Widget", [](syntax::Cursor& c) { return syntax::type(c); });

  TokenStream out = gen_block(body.block(), params.elems(), true,
                              Args("fields(id = self.id, t = x as Self)"), "get", widget.get());
  EXPECT_TRUE(Has(
      out,
      "self = ::quorvel::__private::debug(::quorvel::__private::ParamDebug::param_debug(&_self)),"
      " n = n, id = _self.id,"
      " t = x as Widget"))
      << out.to_string();
  // The exposed `self` stands where `_self` was written.
  EXPECT_EQ(SpansOf(out, "self"), (std::vector<std::string>{"1:12"}));
  // The check of its `Debug` stands at the parameter, where a type without it is shown.
  EXPECT_EQ(SpansOf(out, "ParamDebug"), (std::vector<std::string>{"1:12"}));

  TokenStream skipped =
      gen_block(body.block(), params.elems(), true, Args("skip(self)"), "get", widget.get());
  EXPECT_EQ(skipped.to_string().find("_self"), std::string::npos) << skipped.to_string();
  TokenStream wrong =
      gen_block(body.block(), params.elems(), true, Args("skip(_self)"), "get", widget.get());
  ExpectSkipError(wrong, "1:6");

  // Without custom fields the span is one call, its fields named alike.
  TokenStream direct = gen_block(body.block(), params.elems(), true, Args(""), "get", widget.get());
  EXPECT_TRUE(Has(direct,
                  "\"self,n\", (&::quorvel::field::debug("
                  "::quorvel::__private::ParamDebug::param_debug(&_self)), &n,)"))
      << direct.to_string();

  // Without a self type `_self` is an ordinary parameter.
  TokenStream plain = gen_block(body.block(), params.elems(), true, Args(""), "get", nullptr);
  EXPECT_TRUE(Has(plain, "\"_self,n\"")) << plain.to_string();
}

}  // namespace
}  // namespace qv::expand
