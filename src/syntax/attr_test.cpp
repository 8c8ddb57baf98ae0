/*
 * Checks the small shared productions of the parser: attributes, visibility, identifiers,
 * lifetimes, ABIs and macro calls. Most tests run a table of source snippets through one
 * production and compare the resulting node, the number of tokens left unread, or the error
 * message with its line and column. Cases that must leave tokens behind build their own cursor,
 * because what stays unread is part of the contract. The error positions also pin down how a
 * cursor reports the end of a group as opposed to the end of the whole input.
 */
#include <gtest/gtest.h>

#include "syntax/parse_test_util.h"

namespace qv::syntax {
namespace {

using namespace qv::syntax::testing;

ErrorOr<NodeBox> Outer(Cursor& c) {
  return outer_attr(c);
}
ErrorOr<NodeBox> Inner(Cursor& c) {
  return inner_attr(c);
}
ErrorOr<NodeBox> Vis(Cursor& c) {
  return opt_visibility(c);
}

// The path of an attribute: the first element of its bracket group (or of `unsafe(..)`).
const Node* AttrPath(const Node& attr) {
  const Element* g = attr.group();
  // Null when the node has no group or the group is empty, so the caller can assert on it before
  // looking further.
  if (!g || g->children.empty()) return nullptr;
  const Element& first = g->children[0];
  // With `unsafe` the group's elements are the word and then the parentheses, so the path is the
  // first child of the second element. Otherwise the first element is the path node itself.
  if (first.is_ident("unsafe")) return g->children[1].children[0].node.get();
  return first.node.get();
}

TEST(AttrParse, OuterAndInnerForms) {
  struct Case {
    const char* text;
    bool inner;
    const char* path;
    size_t rest;  // token elements after the path
  };
  // The rest counts token trees: `(c, d = 1)` is one, while `= a::b` is five, because each colon
  // is a token of its own.
  const Case cases[] = {
      {"#[inline]", false, "inline", 0},
      {"#[cfg(test)]", false, "cfg", 1},
      {"#[doc = \"x\"]", false, "doc", 2},
      {"#[rustfmt::skip]", false, "rustfmt :: skip", 0},
      {"#[a::b(c, d = 1)]", false, "a :: b", 1},
      {"#[path = a::b]", false, "path", 5},
      {"#[unsafe(no_mangle)]", false, "no_mangle", 0},
      {"#[unsafe(export_name = \"f\")]", false, "export_name", 2},
      {"#[self::x]", false, "self :: x", 0},
      {"#![allow(dead_code)]", true, "allow", 1},
      {"#![doc = \"inner\"]", true, "doc", 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    NodeBox n = ParseAll(k.text, k.inner ? Production(Inner) : Production(Outer));
    // Skips only this case, so the rest of the table still runs.
    if (!n) continue;
    EXPECT_EQ(n->kind, NodeKind::Attr);
    const Node* p = AttrPath(*n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, NodeKind::Path);
    EXPECT_EQ(to_tokens(*p).to_string(), k.path);
    const Element* g = n->group();
    const std::vector<Element>& meta =
        g->children[0].is_ident("unsafe") ? g->children[1].children : g->children;
    // Takes off the path node, which is one element however many segments it has. For `#[doc =
    // "x"]` the size is 3 and the rest 2.
    EXPECT_EQ(meta.size() - 1, k.rest);
  }
}

TEST(AttrParse, ListsAndDetection) {
  TokenStream ts = LexOrDie("#[a] #[b] #![c] fn");
  ParseContext ctx;
  Cursor c(ts, ctx);
  std::vector<Element> out;
  ASSERT_TRUE(outer_attrs(c, out).ok());
  EXPECT_EQ(out.size(), 2u);
  // outer_attrs() must stop in front of `#![c]` without consuming its `#`, or the inner check on
  // the next line would fail.
  EXPECT_FALSE(at_outer_attr(c));
  EXPECT_TRUE(at_inner_attr(c));
  ASSERT_TRUE(inner_attrs(c, out).ok());
  // The same vector is passed on, so the inner attribute is appended to the two outer ones.
  EXPECT_EQ(out.size(), 3u);
  EXPECT_TRUE(c.peek_ident("fn"));
  // A `#` without brackets after it does not start an attribute.
  TokenStream not_attr = LexOrDie("# x");
  EXPECT_FALSE(at_outer_attr(Cursor(not_attr, ctx)));
}

TEST(AttrParse, Errors) {
  // `#[]` is reported at its closing bracket, column 3, since the brackets' cursor ran out. A lone
  // `#` runs out at the top level, where there is no closing delimiter to point at, hence 0:0.
  const ErrorCase cases[] = {
      {"#[]", "unexpected end of input, expected identifier", "1:3"},
      {"#[fn]", "expected identifier, found keyword `fn`", "1:3"},
      {"#[3]", "expected identifier", "1:3"},
      {"#[unsafe(no_mangle) x]", "unexpected token, expected `]`", "1:21"},
      {"#x", "expected square brackets", "1:2"},
      {"#", "unexpected end of input, expected square brackets", "0:0"},
      {"x", "expected `#`", "1:1"},
  };
  ExpectErrors(cases, Outer);
  // The `#` matches, then the bracket group stands where `!` is needed; a group is reported at its
  // opening delimiter, column 2.
  Diagnostic d = ParseError("#[x]", Inner);
  EXPECT_EQ(d.message, "expected `!`");
  EXPECT_EQ(At(d), "1:2");
}

TEST(VisibilityParse, Forms) {
  struct Case {
    const char* text;
    size_t left;
    bool group;
  };
  // A parenthesised group is one token tree, so `pub (u8)` leaves 1. In `pub(crate::A)` the word
  // `crate` is not alone, so that group is left as well.
  const Case cases[] = {
      {"pub", 0, false},
      {"pub(crate)", 0, true},
      {"pub(self)", 0, true},
      {"pub(super)", 0, true},
      {"pub(in crate::a)", 0, true},
      {"pub (u8)", 1, false},  // a tuple field's type follows
      {"pub(crate::A)", 1, false},
      {"fn", 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    TokenStream ts = LexOrDie(k.text);
    ParseContext ctx;
    Cursor c(ts, ctx);
    auto r = opt_visibility(c);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(c.remaining(), k.left);
    // No visibility is a success with a null node, so this case must leave the loop before the
    // node is dereferenced.
    if (std::string(k.text) == "fn") {
      EXPECT_FALSE(*r);
      continue;
    }
    ASSERT_TRUE(*r);
    EXPECT_EQ((*r)->group() != nullptr, k.group);
    // Only forms that use up the whole input go through ParseAll as well.
    if (k.left == 0) ParseAll(k.text, Vis);
  }
  // After `in` a path is required, and the error falls on the closing parenthesis.
  Diagnostic d = ParseError("pub(in)", Vis);
  EXPECT_EQ(d.message, "unexpected end of input, expected identifier");
  EXPECT_EQ(At(d), "1:7");
}

TEST(IdentParse, KeywordRuleAndPlacement) {
  struct Case {
    const char* text;
    const char* error;  // nullptr when it is an identifier
    const char* at;
  };
  // `r#fn` passes because it is raw, and `union` because it is not in the keyword tables. `_` is
  // in them, so it is refused as a keyword.
  const Case cases[] = {
      {"x", nullptr, ""},
      {"r#fn", nullptr, ""},
      {"union", nullptr, ""},
      {"self", "expected identifier, found keyword `self`", "1:1"},
      {"Self", "expected identifier, found keyword `Self`", "1:1"},
      {"_", "expected identifier, found keyword `_`", "1:1"},
      {"crate", "expected identifier, found keyword `crate`", "1:1"},
      {"3", "expected identifier", "1:1"},
      {"\"s\"", "expected identifier", "1:1"},
      {"(a)", "expected identifier", "1:1"},
      {"", "unexpected end of input, expected identifier", "0:0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    TokenStream ts = LexOrDie(k.text);
    ParseContext ctx;
    Cursor c(ts, ctx);
    auto r = ident(c);
    if (!k.error) {
      ASSERT_TRUE(r.ok()) << r.error().message;
      // The token's text keeps the `r#` of a raw identifier.
      EXPECT_EQ(r->text(), k.text);
      EXPECT_TRUE(c.at_end());
      NodeBox n = ParseAll(k.text, [](Cursor& c) { return name(c); });
      if (n) {
        EXPECT_EQ(n->kind, NodeKind::Name);
      }
      continue;
    }
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, k.error);
    EXPECT_EQ(At(r.error()), k.at);
    // A failed ident() must not consume the token it refused.
    EXPECT_EQ(c.position(), 0u);
  }
  // At the end of a group: the closing delimiter.
  TokenStream ts = LexOrDie("( )");
  ParseContext ctx;
  Cursor top(ts, ctx);
  Cursor in = top.enter(top.bump());
  auto r = ident(in);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "unexpected end of input, expected identifier");
  EXPECT_EQ(At(r.error()), "1:3");
}

TEST(SharedPieces, LifetimeAbiMacroCall) {
  for (const char* text : {"'a", "'static", "'_"}) {
    NodeBox n = ParseAll(text, [](Cursor& c) { return lifetime(c); });
    if (n) {
      EXPECT_EQ(n->kind, NodeKind::Lifetime);
    }
  }
  Diagnostic d = ParseError("a", [](Cursor& c) { return lifetime(c); });
  EXPECT_EQ(d.message, "expected lifetime");

  struct AbiCase {
    const char* text;
    size_t elems;
    size_t left;
  };
  // With a string the node has two elements, `extern` and the literal, and `fn` stays unread.
  // Without `extern` the node is null, which is counted as 0 elements.
  for (AbiCase k : {AbiCase{"extern \"C\" fn", 2, 1}, AbiCase{"extern r\"system\" fn", 2, 1},
                    AbiCase{"extern fn", 1, 1}, AbiCase{"fn", 0, 1}}) {
    TokenStream ts = LexOrDie(k.text);
    ParseContext ctx;
    Cursor c(ts, ctx);
    auto r = opt_abi(c);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r ? (*r)->elems.size() : 0u, k.elems) << k.text;
    EXPECT_EQ(c.remaining(), k.left) << k.text;
  }

  // macro_call_rest() needs its path parsed beforehand, so the two steps are joined here. The path
  // has to stop in front of the `!`.
  Production mac = [](Cursor& c) -> ErrorOr<NodeBox> {
    QV_TRY(p, path(c, PathStyle::Expr));
    return macro_call_rest(c, std::move(p));
  };
  for (const char* text : {"m!(a b)", "a::m! {x}", "vec![1, 2]"}) {
    NodeBox n = ParseAll(text, mac);
    if (n) {
      EXPECT_EQ(n->kind, NodeKind::MacroCall);
    }
  }
  EXPECT_EQ(ParseError("m x", mac).message, "expected `!`");
  // Here the input ends after the `!`, which adds the prefix about the end of input.
  EXPECT_EQ(ParseError("m!", mac).message,
            "unexpected end of input, expected one of: `(`, `[`, `{`");
}

}  // namespace
}  // namespace qv::syntax
