/*
 * Checks the parse cursor by lexing short source strings, advancing over them by hand and
 * comparing the exact error text and line:column that come back. One group of tests covers where
 * an error lands: at the next token, at a group's opening delimiter, at its closing delimiter, or
 * at the call site. The rest cover the once-per-parse record of a partly read group, joint
 * punctuation, the depth limit and keyword classification. Cursors and guards point into the token
 * stream and ParseContext declared before them, so those must outlive them.
 */
#include "syntax/cursor.h"

#include <gtest/gtest.h>

#include "syntax/lexer.h"
#include "syntax/parse_test_util.h"

namespace qv::syntax {
namespace {

using testing::At;
using testing::LexOrDie;

TEST(CursorLookahead, MessageFormsAtNextToken) {
  TokenStream ts = LexOrDie("x 1");
  ParseContext ctx;
  Cursor c(ts, ctx);
  c.bump();

  // Three separate lookaheads share one unmoved cursor, because a Lookahead accumulates every text
  // it is asked about and reports at the cursor's current token.
  Lookahead one(c);
  EXPECT_FALSE(one.peek_ident("name", "`name`"));
  EXPECT_EQ(one.error().message, "expected `name`");
  EXPECT_EQ(At(one.error()), "1:3");

  Lookahead two(c);
  EXPECT_FALSE(two.peek_ident("name", "`name`"));
  EXPECT_FALSE(two.peek_punct(',', "`,`"));
  EXPECT_EQ(two.error().message, "expected `name` or `,`");

  Lookahead three(c);
  EXPECT_FALSE(three.peek(c.peek_any_ident(), "identifier"));
  EXPECT_FALSE(three.peek_ident("level", "`level`"));
  // A successful match is remembered too, which is why the integer literal appears in the list
  // below.
  EXPECT_TRUE(three.peek(c.peek_literal(), "integer literal"));
  EXPECT_EQ(three.error().message, "expected one of: identifier, `level`, integer literal");
}

TEST(CursorLookahead, GroupIsReportedAtItsOpeningDelimiter) {
  TokenStream ts = LexOrDie("a\n  (b)");
  ParseContext ctx;
  Cursor c(ts, ctx);
  c.bump();
  Lookahead la(c);
  la.peek_punct('=', "`=`");
  Diagnostic d = la.error();
  EXPECT_EQ(d.message, "expected `=`");
  EXPECT_EQ(d.start, ts[1].open_span());
  EXPECT_EQ(At(d), "2:3");
}

TEST(CursorEndOfInput, TopLevelPointsAtCallSiteWithPrefix) {
  TokenStream ts = LexOrDie("a");
  ParseContext ctx;
  Cursor c(ts, ctx);
  c.bump();
  ASSERT_TRUE(c.at_end());

  Lookahead la(c);
  // Passing false matches nothing and just adds the text to the list of expected things.
  la.peek(false, "identifier");
  la.peek(false, "string literal");
  Diagnostic d = la.error();
  EXPECT_EQ(d.message, "unexpected end of input, expected identifier or string literal");
  EXPECT_TRUE(d.start.is_call_site());

  EXPECT_EQ(c.error_expected("parentheses").message,
            "unexpected end of input, expected parentheses");
  // A missing punctuation token keeps its message; only the place moves.
  Diagnostic p = c.error_expected_punct("`=`");
  EXPECT_EQ(p.message, "expected `=`");
  EXPECT_TRUE(p.start.is_call_site());
}

TEST(CursorEndOfInput, InsideGroupPointsAtClosingDelimiter) {
  TokenStream ts = LexOrDie("f(a,\n  b  )");
  ParseContext ctx;
  Cursor top(ts, ctx);
  top.bump();
  // Kept as a reference because the closing span is compared with it further down.
  const TokenTree& g = top.bump();
  Cursor in = top.enter(g);
  EXPECT_EQ(in.delimiter(), Delimiter::Parenthesis);
  while (!in.at_end()) in.bump();

  Diagnostic d = in.error_expected("identifier");
  EXPECT_EQ(d.message, "unexpected end of input, expected identifier");
  EXPECT_EQ(d.start, g.close_span());
  // On the second line, b is in column 3 and two spaces follow, so the closing parenthesis is in
  // column 6.
  EXPECT_EQ(At(d), "2:6");
  Diagnostic p = in.error_expected_punct("`,`");
  EXPECT_EQ(p.message, "expected `,`");
  EXPECT_EQ(p.start, g.close_span());
  // `error` takes its message as is.
  EXPECT_EQ(in.error("custom").message, "custom");
}

TEST(CursorFinishGroup, ReportsFirstUnreadTokenAndFirstGroupWins) {
  struct Case {
    const char* text;
    const char* message;
  };
  for (Case k : {Case{"(a b)", "unexpected token, expected `)`"},
                 Case{"{a b}", "unexpected token, expected `}`"},
                 Case{"[a b]", "unexpected token, expected `]`"}}) {
    TokenStream ts = LexOrDie(k.text);
    // A fresh context per case: `unread` holds one diagnostic per parse, so a shared one would
    // keep the first case's message.
    ParseContext ctx;
    Cursor top(ts, ctx);
    Cursor in = top.enter(top.bump());
    in.bump();
    EXPECT_TRUE(in.finish_group());
    ASSERT_TRUE(ctx.unread) << k.text;
    EXPECT_EQ(ctx.unread->message, k.message);
    EXPECT_EQ(At(*ctx.unread), "1:4");
  }

  TokenStream ts = LexOrDie("(a b) {c d} (e)");
  ParseContext ctx;
  Cursor top(ts, ctx);
  Cursor first = top.enter(top.bump());
  // Nothing is consumed from this brace group, so its later false result comes from the slot being
  // taken, not from having been read.
  Cursor second = top.enter(top.bump());
  Cursor third = top.enter(top.bump());
  third.bump();
  EXPECT_FALSE(third.finish_group());  // fully read: nothing to say
  EXPECT_FALSE(ctx.unread);
  first.bump();
  EXPECT_TRUE(first.finish_group());
  EXPECT_FALSE(second.finish_group());
  EXPECT_EQ(ctx.unread->message, "unexpected token, expected `)`");
  EXPECT_EQ(At(*ctx.unread), "1:4");
}

TEST(CursorPeek, JointOperatorsAndLifetimes) {
  TokenStream ts = LexOrDie("a::b : :c ..= 'x");
  ParseContext ctx;
  Cursor c(ts, ctx);
  // Offsets count single punctuation trees: a is 0, the joint colons 1 and 2, b 3, the spaced
  // colons 4 and 5, c 6, `..=` 7 to 9, the quote 10 and x 11.
  EXPECT_TRUE(c.peek_op("::", 1));
  EXPECT_FALSE(c.peek_op(":::", 1));
  EXPECT_FALSE(c.peek_op("::", 4));  // `: :` is not joint
  // The last punct of a run may be followed by anything: `:` then `c` here.
  EXPECT_TRUE(c.peek_op(":", 5));
  EXPECT_TRUE(c.peek_op("..=", 7));
  // A shorter operator also matches at the start of a longer one, so callers that must tell them
  // apart have to ask for `..=` first.
  EXPECT_TRUE(c.peek_op("..", 7));
  EXPECT_TRUE(c.peek_lifetime(10));
  EXPECT_FALSE(c.peek_lifetime(11)) << "x is not a lifetime start";
  EXPECT_FALSE(c.peek_op("::", 100));

  // Built by hand to get a quote that is not joint with the identifier after it; spacing alone
  // makes this fail.
  TokenStream hand{TokenTree::punct('\'', Spacing::Alone), TokenTree::ident("a")};
  Cursor h(hand, ctx);
  EXPECT_FALSE(h.peek_lifetime());
}

TEST(CursorDepth, LimitIsAnError) {
  TokenStream ts = LexOrDie("x");
  ParseContext ctx;
  Cursor c(ts, ctx);
  // Held by pointer because a DepthGuard can be neither copied nor moved.
  std::vector<std::unique_ptr<DepthGuard>> guards;
  for (int i = 0; i < ctx.depth_limit; ++i) {
    guards.push_back(std::make_unique<DepthGuard>(c));
    // The limit itself is allowed: with 256, the 256th guard still passes and the 257th, below,
    // fails.
    ASSERT_TRUE(guards.back()->ok()) << i;
  }
  {
    DepthGuard one_more(c);
    EXPECT_FALSE(one_more.ok());
    EXPECT_EQ(At(one_more.error()), "1:1");
  }
  guards.clear();
  // Reaching zero shows that the refused guard also gave back the level it had taken.
  EXPECT_EQ(ctx.depth, 0);
}

TEST(CursorKeywords, StrictAndReservedButNotRawOrWeak) {
  // Every strict and reserved keyword of the 2018 and 2021 editions.
  for (const char* kw :
       {"Self",    "_",     "abstract", "as",     "async",  "await",  "become",  "box",
        "break",   "const", "continue", "crate",  "do",     "dyn",    "else",    "enum",
        "extern",  "false", "final",    "fn",     "for",    "if",     "impl",    "in",
        "let",     "loop",  "macro",    "match",  "mod",    "move",   "mut",     "override",
        "priv",    "pub",   "ref",      "return", "self",   "static", "struct",  "super",
        "trait",   "true",  "try",      "type",   "typeof", "unsafe", "unsized", "use",
        "virtual", "where", "while",    "yield"})
    EXPECT_TRUE(is_keyword(kw)) << kw;
  // Besides raw and weak words, this tries near misses: other capitalisation, a keyword cut short
  // by a letter, and one with letters added.
  for (const char* id :
       {"r#fn", "r#self", "gen", "union", "auto", "default", "raw", "safe", "macro_rules", "x", "",
        "Fn", "selfish", "mu", "mutt", "Async", "abstracts", "continu"})
    EXPECT_FALSE(is_keyword(id)) << id;
  // The view is three characters long with a trailing NUL, so a comparison that stopped at the NUL
  // would wrongly take it for `as`.
  EXPECT_FALSE(is_keyword(std::string_view("as\0", 3)));
}

TEST(CursorKeywords, NameIdentsTakeEditionKeywordsAndRawWords) {
  for (const char* name :
       {"x", "Vec", "r#fn", "r#self", "async", "await", "dyn", "try", "union", "asyn", "dyn_"})
    EXPECT_TRUE(is_name_ident(TokenTree::ident(name))) << name;
  for (const char* kw : {"fn", "self", "Self", "_", "mut", "crate"})
    EXPECT_FALSE(is_name_ident(TokenTree::ident(kw))) << kw;
  // The same character as punctuation is refused for its token kind, before any keyword question
  // arises.
  EXPECT_FALSE(is_name_ident(TokenTree::punct('_')));
}

}  // namespace
}  // namespace qv::syntax
