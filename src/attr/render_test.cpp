// What the table cannot show: the spans and spacing of rendered tokens, the exact warning
// block, deep copies, rewriting a field's value in place, and nesting past the parser's limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "attr/args.h"
#include "deep_functions.h"
#include "syntax/cursor.h"
#include "syntax/lexer.h"
#include "syntax/parse_test_util.h"
#include "syntax/parser.h"
#include "syntax/stack.h"

namespace qv::attr {
namespace {

InstrumentArgs Parse(std::string_view text) {
  auto ts = lex(text);
  EXPECT_TRUE(ts.ok()) << text;
  if (!ts) return {};
  auto args = parse_args(*ts);
  EXPECT_TRUE(args.ok()) << text << ": " << (args ? "" : args.error().message);
  return args ? std::move(args).value() : InstrumentArgs{};
}

Diagnostic ParseError(std::string_view text) {
  auto ts = lex(text);
  EXPECT_TRUE(ts.ok());
  if (!ts) return {};
  auto args = parse_args(*ts);
  EXPECT_FALSE(args.ok()) << text;
  return args ? Diagnostic() : std::move(args).error();
}

// Kind, text and spacing of every token, `'` after a joint punct: `:' : quorvel`.
std::string Shape(const TokenStream& ts) {
  std::string out;
  for (const TokenTree& t : ts) {
    if (!out.empty()) out += ' ';
    if (t.is_group()) {
      static const char* const kOpen[] = {"(", "{", "[", "<none>"};
      static const char* const kClose[] = {")", "}", "]", "</none>"};
      int d = static_cast<int>(t.delimiter());
      out += kOpen[d] + Shape(t.stream()) + kClose[d];
    } else {
      out += t.to_string();
      if (t.is_punct() && t.spacing() == Spacing::Joint) out += "'";
    }
  }
  return out;
}

void ExpectAllCallSite(const TokenStream& ts, const std::string& what) {
  for (const TokenTree& t : ts) {
    EXPECT_TRUE(t.span().is_call_site()) << what << ": " << t.to_string();
    EXPECT_EQ(t.origin(), kNoOrigin) << what << ": " << t.to_string();
    if (t.is_group()) {
      EXPECT_TRUE(t.open_span().is_call_site() && t.close_span().is_call_site()) << what;
      ExpectAllCallSite(t.stream(), what);
    }
  }
}

TEST(Levels, NamedLevelsAreAbsolutePathsOnTheCallSite) {
  const char* names[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR"};
  for (int k = 0; k < 5; ++k) {
    TokenStream ts = Level::named(static_cast<Level::Kind>(k)).tokens();
    EXPECT_EQ(Shape(ts), std::string(":' : quorvel :' : Level :' : ") + names[k]);
    ExpectAllCallSite(ts, names[k]);
  }
}

TEST(Levels, PathComesBackAsTheUsersTokens) {
  auto ts = lex("level = quorvel::Level::WARN");
  ASSERT_TRUE(ts.ok());
  auto args = parse_args(*ts);
  ASSERT_TRUE(args.ok());
  TokenStream out = args->level().tokens();
  ASSERT_EQ(out.size(), ts->size() - 2);
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].origin(), (*ts)[i + 2].origin()) << i;
    EXPECT_EQ(out[i].span(), (*ts)[i + 2].span()) << i;
  }
}

TEST(Levels, DefaultsOfSpanAndEvents) {
  InstrumentArgs none = Parse("ret, err");
  EXPECT_EQ(none.level().kind, Level::Kind::Info);
  EXPECT_EQ(none.err_event->level(Level::named(Level::Kind::Error)).kind, Level::Kind::Error);
  EXPECT_EQ(none.ret_event->level(none.level()).kind, Level::Kind::Info);

  InstrumentArgs debug = Parse("level = \"debug\", ret, err(level = \"info\")");
  EXPECT_EQ(debug.ret_event->level(debug.level()).kind, Level::Kind::Debug);
  EXPECT_EQ(debug.err_event->level(Level::named(Level::Kind::Error)).kind, Level::Kind::Info);
}

TEST(Levels, UnknownLevelMessageIsTheFixedText) {
  Diagnostic d = ParseError("level = \"loud\"");
  EXPECT_EQ(d.message.size(), 102u);
  EXPECT_EQ(d.message,
            "unknown verbosity level, expected one of \"trace\", \"debug\", \"info\", \"warn\", "
            "or \"error\", or a number 1-5");
}

TEST(Target, GivenOrModulePath) {
  TokenStream module_path = Parse("").target();
  EXPECT_EQ(Shape(module_path), "module_path ! ()");
  ExpectAllCallSite(module_path, "module_path!()");

  auto ts = lex("target = \"net\"");
  ASSERT_TRUE(ts.ok());
  TokenStream given = parse_args(*ts)->target();
  ASSERT_EQ(given.size(), 1u);
  EXPECT_EQ(given[0].origin(), (*ts)[2].origin());
}

TEST(Fields, RenderingKeepsTheUsersTokensAndAddsCallSiteOnes) {
  auto ts = lex("fields(%a.b = x, { NAME }, c,)");
  ASSERT_TRUE(ts.ok());
  auto args = parse_args(*ts);
  ASSERT_TRUE(args.ok());
  TokenStream out;
  args->fields->render(out);
  EXPECT_EQ(out.to_string(),
            "a . b = % x , {NAME} = :: quorvel :: field :: Empty , c = :: "
            "quorvel :: field :: Empty ,");
  const TokenStream& in = (*ts)[1].stream();
  // `a . b` and `x` are the input trees; `=` and `%` are new.
  for (size_t i : {0, 1, 2}) EXPECT_EQ(out[i].origin(), in[i + 1].origin()) << i;
  EXPECT_EQ(out[3].origin(), kNoOrigin);
  EXPECT_TRUE(out[3].span().is_call_site() && out[4].span().is_call_site());
  EXPECT_EQ(out[5].origin(), in[5].origin());  // x
  EXPECT_EQ(out[6].origin(), in[6].origin());  // the user's comma
  // The braced name is a new group around the user's expression.
  ASSERT_TRUE(out[7].is_group(Delimiter::Brace));
  EXPECT_EQ(out[7].origin(), kNoOrigin);
  EXPECT_TRUE(out[7].open_span().is_call_site() && out[7].close_span().is_call_site());
  EXPECT_EQ(out[7].stream()[0].origin(), in[7].stream()[0].origin());
  TokenStream empty_path;
  for (size_t i = 8; i < 18; ++i) empty_path.push(out[i]);
  EXPECT_EQ(Shape(empty_path), "= :' : quorvel :' : field :' : Empty");
  ExpectAllCallSite(empty_path, "Empty");
}

TEST(Fields, SingleIdentifierNames) {
  InstrumentArgs a = Parse("fields(a, a.b, a.b.a, { a }, ?self)");
  const auto& e = a.fields->entries;
  ASSERT_EQ(e.size(), 5u);
  ASSERT_NE(e[0].field.name.single_ident(), nullptr);
  EXPECT_EQ(e[0].field.name.single_ident()->text(), "a");
  EXPECT_EQ(e[1].field.name.single_ident(), nullptr);
  ASSERT_NE(e[2].field.name.single_ident(), nullptr);  // first and last are both `a`
  EXPECT_EQ(e[3].field.name.single_ident(), nullptr);
  ASSERT_NE(e[4].field.name.single_ident(), nullptr);
  EXPECT_EQ(e[4].field.name.single_ident()->text(), "self");
  EXPECT_EQ(e[4].field.kind, FieldKind::Debug);
  EXPECT_FALSE(e[4].comma);
}

TEST(Fields, ValueRewrittenInPlaceAndCopiesAreDeep) {
  InstrumentArgs original = Parse("fields(a = x, b = 1)");
  InstrumentArgs copy = original;
  syntax::NodeBox replacement =
      syntax::testing::ParseAll("self.x + 1", [](syntax::Cursor& c) { return syntax::expr(c); });
  ASSERT_TRUE(replacement);
  copy.fields->entries[0].field.value = std::move(replacement);

  TokenStream changed, kept;
  copy.fields->render(changed);
  original.fields->render(kept);
  EXPECT_EQ(changed.to_string(), "a = self . x + 1 , b = 1");
  EXPECT_EQ(kept.to_string(), "a = x , b = 1");
}

TEST(Fields, KindSigils) {
  TokenStream out;
  render(FieldKind::Debug, out);
  render(FieldKind::Display, out);
  render(FieldKind::Value, out);
  EXPECT_EQ(Shape(out), "? %");
  ExpectAllCallSite(out, "sigils");
}

TEST(Skips, SetByTextInSourceOrder) {
  InstrumentArgs a = Parse("skip(b, self, a)");
  ASSERT_EQ(a.skip_names.size(), 3u);
  EXPECT_EQ(a.skip_names[0].text(), "b");
  EXPECT_EQ(a.skip_names[2].text(), "a");
  EXPECT_TRUE(a.skips("self"));
  EXPECT_FALSE(a.skips("c"));
}

TEST(Warnings, NoneIsAnEmptyBlock) {
  TokenStream block = Parse("name = \"x\"").warnings();
  EXPECT_EQ(Shape(block), "{}");
  ExpectAllCallSite(block, "{}");
}

TEST(Warnings, OneUnitTokenByToken) {
  auto ts = lex("  foo");
  ASSERT_TRUE(ts.ok());
  InstrumentArgs a = std::move(parse_args(*ts)).value();
  ASSERT_EQ(a.collected_warnings.size(), 1u);
  TokenStream block = a.warnings();
  EXPECT_EQ(
      block.to_string(),
      "{# [warn (deprecated)] # [allow (clippy :: deprecated_semver , "
      "clippy :: let_unit_value)] {# [deprecated (since = \"not actually deprecated\" , note = "
      "\"found unrecognized input, expected one of: `name`, string literal, `target`, "
      "`parent`, `follows_from`, `level`, `skip`, `skip_all`, `fields`, `err`, `ret`, "
      "`,`\")] const QUORVEL_INSTRUMENT_WARNING : () = () ; let _ = "
      "QUORVEL_INSTRUMENT_WARNING ;}}");
  // Every token of the unit on `foo`: the table test checks this for every case too, here
  // the position is spelled out.
  Span foo = (*ts)[0].span();
  EXPECT_EQ(foo.column, 3u);
  std::function<void(const TokenStream&)> check = [&](const TokenStream& s) {
    for (const TokenTree& t : s) {
      EXPECT_EQ(t.span(), foo) << t.to_string();
      EXPECT_EQ(t.origin(), kNoOrigin) << t.to_string();
      if (t.is_group()) {
        EXPECT_EQ(t.open_span(), foo);
        EXPECT_EQ(t.close_span(), foo);
        check(t.stream());
      }
    }
  };
  check(block[0].stream());
  EXPECT_TRUE(block[0].span().is_call_site());
}

// `ts` with the parenthesis groups that open at one of `columns` made invisible.
TokenStream MakeInvisible(const TokenStream& ts, const std::vector<uint32_t>& columns) {
  TokenStream out;
  for (const TokenTree& t : ts) {
    if (!t.is_group()) {
      out.push(t);
      continue;
    }
    bool marked = t.is_group(Delimiter::Parenthesis) &&
                  std::find(columns.begin(), columns.end(), t.open_span().column) != columns.end();
    out.push(TokenTree::group(marked ? Delimiter::None : t.delimiter(),
                              MakeInvisible(t.stream(), columns), t.span(), t.open_span(),
                              t.close_span()));
  }
  return out;
}

// What macro_rules fragments (`$l:literal`, `$e:expr`, `$p:path`) hand over: the tokens
// inside an invisible group. `⟦...⟧` in a text here marks such a group; every token keeps
// its column in the text as written.
TokenStream WithInvisibleGroups(std::string_view text) {
  std::string plain(text);
  std::vector<uint32_t> columns;
  for (size_t at; (at = plain.find("⟦")) != std::string::npos;) {
    plain.replace(at, 3, "(  ");
    columns.push_back(static_cast<uint32_t>(at + 1));
  }
  for (size_t at; (at = plain.find("⟧")) != std::string::npos;) plain.replace(at, 3, ")  ");
  auto ts = lex(plain);
  EXPECT_TRUE(ts.ok()) << text;
  return ts ? MakeInvisible(*ts, columns) : TokenStream{};
}

TEST(MacroFragments, InvisibleGroupsAroundValuesAreSeenThrough) {
  auto args = parse_args(WithInvisibleGroups("level = ⟦\"debug\"⟧, ⟦\"x\"⟧ target = ⟦t⟧"));
  ASSERT_TRUE(args.ok()) << args.error().message;
  EXPECT_EQ(args->level().kind, Level::Kind::Debug);
  ASSERT_TRUE(args->name);
  EXPECT_EQ(args->name->token.to_string(), "\"x\"");
  EXPECT_EQ(args->target().to_string(), "t");

  args = parse_args(WithInvisibleGroups("level = ⟦quorvel::Level::WARN⟧ name = ⟦n⟧"));
  ASSERT_TRUE(args.ok()) << args.error().message;
  EXPECT_EQ(args->level().tokens().to_string(), "quorvel :: Level :: WARN");
  EXPECT_EQ(args->name->kind, LitStrOrIdent::Kind::Ident);

  TokenStream ret{TokenTree::ident("ret"),
                  TokenTree::group(Delimiter::Parenthesis, WithInvisibleGroups("level = ⟦4⟧"))};
  args = parse_args(ret);
  ASSERT_TRUE(args.ok()) << args.error().message;
  ASSERT_TRUE(args->ret_event && args->ret_event->level_arg);
  EXPECT_EQ(args->ret_event->level_arg->kind, Level::Kind::Warn);

  // Errors still point at the value itself.
  args = parse_args(WithInvisibleGroups("level = ⟦  \"loud\"⟧"));
  ASSERT_FALSE(args.ok());
  EXPECT_EQ(args.error().start.column, 14u);
  EXPECT_EQ(args.error().message.rfind("unknown verbosity level", 0), 0u);
  args = parse_args(WithInvisibleGroups("name = ⟦self⟧"));
  ASSERT_FALSE(args.ok());
  EXPECT_EQ(args.error().message, "expected identifier, found keyword `self`");
  EXPECT_EQ(args.error().start.column, 11u);
  args = parse_args(WithInvisibleGroups("target = ⟦3⟧"));
  ASSERT_FALSE(args.ok());
  EXPECT_EQ(args.error().message, "expected identifier");
  EXPECT_EQ(args.error().start.column, 13u);
}

// A group of several trees after `level =` is read as its contents would be written out: a
// path that begins with a name is a path level, anything else is refused at the group.
TEST(MacroFragments, LevelGroupIsWhatItsContentsWouldBe) {
  const char* kExpected = "expected one of: string literal, integer literal, identifier";
  struct {
    const char* text;
    const char* level;  // the rendered path, or null for the error at column `at`
    uint32_t at;
  } cases[] = {
      {"level = ⟦Level::DEBUG⟧", "Level :: DEBUG", 0},
      {"level = ⟦quorvel::Level::<u8>::WARN⟧", "quorvel :: Level ::< u8 >:: WARN", 0},
      {"level = ⟦⟦a::b⟧⟧", "a :: b", 0},
      {"level = ⟦⟦a⟧::b⟧", "a :: b", 0},
      {"level = ⟦a b⟧::C", nullptr, 9},
      {"level = ⟦true⟧", nullptr, 12},  // one tree: at the value, in the macro's call
      {"level = ⟦⟦1 + 2⟧⟧", nullptr, 12},
      {"level = ⟦-1⟧", nullptr, 9},
      {"level = ⟦1 + 2⟧", nullptr, 9},
      {"level = ⟦\"warn\" x⟧", nullptr, 9},
      {"level = ⟦self::X⟧", nullptr, 9},
      {"level = ⟦⟦self⟧::X⟧", nullptr, 9},
      {"level = ⟦::quorvel::Level::INFO⟧", nullptr, 9},
      {"level = ⟦⟧", nullptr, 9},
      {"level = ⟦1 2⟧", nullptr, 9},
      {"level = ⟦Level::⟧DEBUG", nullptr, 9},
      {"ret(level = ⟦1 + 2⟧)", nullptr, 13},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    auto args = parse_args(WithInvisibleGroups(k.text));
    if (k.level) {
      if (!args.ok()) {
        ADD_FAILURE() << args.error().message;
        continue;
      }
      EXPECT_EQ(args->level().kind, Level::Kind::Path);
      // Through the group, as the path reader keeps it: the tokens inside are the user's.
      TokenStream flat;
      std::function<void(const TokenStream&)> add = [&](const TokenStream& ts) {
        for (const TokenTree& t : ts) t.is_group(Delimiter::None) ? add(t.stream()) : flat.push(t);
      };
      add(args->level().tokens());
      EXPECT_EQ(flat.to_string(), k.level);
    } else {
      if (args.ok()) {
        ADD_FAILURE() << "read as " << Shape(args->level().tokens());
        continue;
      }
      EXPECT_EQ(args.error().message, kExpected);
      EXPECT_EQ(args.error().start.column, k.at);
    }
  }
}

// Arguments nested `n` levels deep in one construct, with the deepest `n` that rustc compiles
// of it (bench/nesting/README.md).
struct DeepArg {
  int rustc_depth;
  std::string (*make)(int n);
};

const DeepArg kDeepArgs[] = {
    {1184, [](int n) { return "parent = " + deep::repeat("(", n) + "x" + deep::repeat(")", n); }},
    {1032,
     [](int n) { return "follows_from = " + deep::repeat("[", n) + "x" + deep::repeat("]", n); }},
    {776,
     [](int n) {
       return "fields(a = " + deep::repeat("{ ", n) + "x" + deep::repeat(" }", n) + ")";
     }},
    {1184,
     [](int n) {
       return "fields({" + deep::repeat("(", n) + "x" + deep::repeat(")", n) + "} = 1)";
     }},
    {5440, [](int n) { return "parent = " + deep::repeat("- ", n) + "x"; }},
    {4128,
     [](int n) {
       return "level = " + deep::repeat("Option::<", n) + "u8" + deep::repeat(">", n) + "::X";
     }},
    {4128,
     [](int n) {
       return "ret(level = a::" + deep::repeat("Option::<", n) + "u8" + deep::repeat(">", n) +
              "::X)";
     }},
};

// As deep as rustc compiles, on a host-sized stack: the list is read (on a stack of its own)
// and its values come back as the user's tokens.
TEST(Nesting, ArgumentsAsDeepAsRustcCompilesAreRead) {
  std::vector<TokenStream> inputs;
  for (const DeepArg& k : kDeepArgs) {
    auto ts = lex(k.make(k.rustc_depth));
    ASSERT_TRUE(ts) << ts.error().message;
    inputs.push_back(std::move(ts).value());
  }
  bool ran = syntax::run_with_stack(
      deep::kHostStack,
      [](void* p) {
        for (const TokenStream& ts : *static_cast<std::vector<TokenStream>*>(p)) {
          std::string head = ts.to_string().substr(0, 20);
          auto args = parse_args(ts);
          ASSERT_TRUE(args.ok()) << head << ": " << args.error().message;
          if (args->parent) {
            TokenStream written;
            for (size_t i = 2; i < ts.size(); ++i) written.push(ts[i]);
            EXPECT_EQ(syntax::to_tokens(*args->parent), written) << head;
          }
        }
      },
      &inputs);
  EXPECT_TRUE(ran);
}

// `parent = f::<$t>()` with `$t` a type fragment past the shallow limit: the first try keeps
// the fragment as one opaque generic argument and succeeds; the type is read only on the
// large stack.
TEST(Nesting, AListThatMetTheShallowLimitIsReadAgainInFull) {
  TokenStream ts = syntax::testing::LexOrDie("parent = f::<");
  ts.push(TokenTree::group(
      Delimiter::None, syntax::testing::LexOrDie(
                           deep::repeat("&", syntax::ParseContext::kShallowDepth + 50) + "u8")));
  ts.append(syntax::testing::LexOrDie(">()"));
  auto args = parse_args(ts);
  ASSERT_TRUE(args.ok()) << args.error().message;
  ASSERT_TRUE(args->parent);
  EXPECT_TRUE(syntax::testing::Contains(*args->parent, syntax::NodeKind::TypeArg));
  EXPECT_FALSE(syntax::testing::Contains(*args->parent, syntax::NodeKind::ConstArg));
}

// Far past rustc and past every limit of ours: the parser's one nesting error, not a crash.
TEST(Nesting, PastEveryLimitOneCleanError) {
  for (const DeepArg& k : kDeepArgs) {
    auto ts = lex(k.make(syntax::ParseContext::kMaxDepth + 10));
    ASSERT_TRUE(ts) << ts.error().message;
    SCOPED_TRACE(ts->to_string().substr(0, 20));
    auto args = parse_args(*ts);
    ASSERT_FALSE(args.ok());
    EXPECT_TRUE(syntax::is_nesting_error(args.error())) << args.error().message;
  }
}

}  // namespace
}  // namespace qv::attr
