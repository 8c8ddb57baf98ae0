// Helpers for the grammar tests: lex a text, run one production over it, and check that the
// tree prints back the very input trees.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "syntax/lexer.h"
#include "syntax/parser.h"

namespace qv::syntax::testing {

using Production = std::function<ErrorOr<NodeBox>(Cursor&)>;

// `text` lexed; a failure to lex fails the test (and gives no trees).
inline TokenStream LexOrDie(std::string_view text, LexOptions options = {}) {
  auto r = lex(text, options);
  EXPECT_TRUE(r.ok()) << "lexing " << text << ": " << (r.ok() ? "" : r.error().message);
  return r.ok() ? std::move(r).value() : TokenStream{};
}

// Where a diagnostic starts, "line:column"; "0:0" is the call site.
inline std::string At(const Diagnostic& d) {
  return std::to_string(d.start.line) + ":" + std::to_string(d.start.column);
}

inline bool Contains(const std::vector<Element>& elems, NodeKind k) {
  for (const Element& e : elems) {
    if (e.is_node() && e.node && (e.node->kind == k || Contains(e.node->elems, k))) return true;
    if (e.is_group() && Contains(e.children, k)) return true;
  }
  return false;
}
inline bool Contains(const Node& n, NodeKind k) {
  return n.kind == k || Contains(n.elems, k);
}

// Parses all of `text` with `p`; checks nothing is left and that printing gives back the
// input trees themselves (same origins).
inline NodeBox ParseAll(std::string_view text, const Production& p) {
  TokenStream ts = LexOrDie(text);
  ParseContext ctx;
  Cursor c(ts, ctx);
  auto r = p(c);
  if (!r.ok()) {
    ADD_FAILURE() << text << ": " << r.error().message << " at " << At(r.error());
    return NodeBox();
  }
  EXPECT_TRUE(c.at_end()) << text << ": stopped at token " << c.position();
  EXPECT_FALSE(ctx.unread) << text;
  NodeBox n = std::move(r).value();
  if (!n) {
    ADD_FAILURE() << text << ": nothing parsed";
    return n;
  }
  TokenStream out = to_tokens(*n);
  EXPECT_EQ(out.to_string(), ts.to_string()) << text;
  EXPECT_EQ(out.size(), ts.size()) << text;
  for (size_t i = 0; i < out.size() && i < ts.size(); ++i)
    EXPECT_EQ(out[i].origin(), ts[i].origin()) << text << ": tree " << i << " was rebuilt";
  return n;
}

// A text that must parse in full into a node of `kind`, with a node of `contains` somewhere
// in the tree (Name: nothing to check).
struct KindCase {
  const char* text;
  NodeKind kind;
  NodeKind contains = NodeKind::Name;
};

template <class Cases>
void ExpectKinds(const Cases& cases, const Production& p) {
  for (const KindCase& k : cases) {
    SCOPED_TRACE(k.text);
    NodeBox n = ParseAll(k.text, p);
    if (!n) continue;
    EXPECT_EQ(kind_name(n->kind), std::string(kind_name(k.kind)));
    if (k.contains != NodeKind::Name) {
      EXPECT_TRUE(Contains(*n, k.contains)) << kind_name(k.contains);
    }
  }
}

// Parses `text` with `p`, expecting an error.
inline Diagnostic ParseError(std::string_view text, const Production& p) {
  TokenStream ts = LexOrDie(text);
  ParseContext ctx;
  Cursor c(ts, ctx);
  auto r = p(c);
  if (r.ok()) {
    ADD_FAILURE() << text << ": parsed, expected an error";
    return Diagnostic();
  }
  return std::move(r).error();
}

// A text that a production must refuse with `message`, starting at `at` (as At gives it).
struct ErrorCase {
  const char* text;
  const char* message;
  const char* at;
};

template <class Cases>
void ExpectErrors(const Cases& cases, const Production& p) {
  for (const ErrorCase& k : cases) {
    SCOPED_TRACE(k.text);
    Diagnostic d = ParseError(k.text, p);
    EXPECT_EQ(d.message, k.message);
    EXPECT_EQ(At(d), k.at);
  }
}

}  // namespace qv::syntax::testing
