// A readable dump of a syntax tree, one element per line, for golden tests and tools: it
// shows the shape a parse gave, which printing cannot (every shape prints the same tokens).
//
//   ExprBinary
//     ExprPath > Path > PathSegment: Ident "a"
//     Punct '+'
//     ExprBinary
//       ...
//
// A node is its kind; a parsed group is `Group ()`, `Group []`, `Group {}` or, for an
// invisible group, `Group «»`, its contents on the lines below. `A > B` says that A holds B
// and nothing else; `A: t, u` that A holds only the tokens t and u. A run of joint
// punctuation is one `Punct '..='`, and a punct left joint at the end of its run says so
// (`Punct '&' joint`, the first of `&&a` read as two references). Groups kept as written
// (macro and attribute arguments, verbatim items) are `Tokens (...)` with their text,
// invisible groups in it as `«...»`.
//
// For tests and tools only: the macro never dumps a tree. Header-only because the build script
// compiles every source file under src/ into the macro, and named *_test_util.h so that the
// packaged crate leaves it out.
#pragma once

#include <string>
#include <vector>

#include "syntax/node.h"

namespace qv::syntax {

namespace tree_dump_detail {

inline const char* open_of(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return "(";
    case Delimiter::Brace:
      return "{";
    case Delimiter::Bracket:
      return "[";
    case Delimiter::None:
      break;
  }
  return "«";
}

inline const char* close_of(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return ")";
    case Delimiter::Brace:
      return "}";
    case Delimiter::Bracket:
      return "]";
    case Delimiter::None:
      break;
  }
  return "»";
}

// Source-like text of tokens kept as written: a space between trees except after a joint punct
// and before `,` and `;`.
inline void append_text(const TokenStream& s, std::string& out) {
  for (size_t i = 0; i < s.size(); ++i) {
    const TokenTree& t = s[i];
    if (t.is_group()) {
      out += open_of(t.delimiter());
      append_text(t.stream(), out);
      out += close_of(t.delimiter());
    } else {
      out += t.text();
    }
    bool tight = t.is_punct() && t.spacing() == Spacing::Joint;
    if (i + 1 < s.size() && !tight && !s[i + 1].is_punct(',') && !s[i + 1].is_punct(';'))
      out += ' ';
  }
}

inline std::string quote_text(const std::string& text, char quote) {
  std::string out(1, quote);
  for (char ch : text) {
    if (ch == quote || ch == '\\') out += '\\';
    out += ch;
  }
  return out + quote;
}

// The token element at `elems[i]` (and, for a run of joint puncts, those after it) as one
// item of a line; `i` is left on the last element used.
inline std::string token_item(const std::vector<Element>& elems, size_t& i) {
  const TokenTree& t = elems[i].token;
  switch (t.kind()) {
    case TokenKind::Ident:
      return "Ident " + quote_text(t.text(), '"');
    case TokenKind::Literal:
      return "Literal " + t.text();
    case TokenKind::Group: {
      std::string out = "Tokens ";
      out += open_of(t.delimiter());
      append_text(t.stream(), out);
      return out + close_of(t.delimiter());
    }
    case TokenKind::Punct:
      break;
  }
  std::string run(1, t.punct_char());
  while (elems[i].token.spacing() == Spacing::Joint && i + 1 < elems.size() &&
         elems[i + 1].is_token() && elems[i + 1].token.is_punct()) {
    ++i;
    run += elems[i].token.punct_char();
  }
  std::string out = "Punct " + quote_text(run, '\'');
  if (elems[i].token.spacing() == Spacing::Joint) out += " joint";
  return out;
}

inline const std::vector<Element>& elems_of(const Element& e) {
  static const std::vector<Element> kNone;
  if (e.is_group()) return e.children;
  return e.node ? e.node->elems : kNone;
}

inline std::string head_of(const Element& e) {
  if (e.is_group())
    return std::string("Group ") + open_of(e.token.delimiter()) + close_of(e.token.delimiter());
  return e.node ? kind_name(e.node->kind) : "(no node)";
}

inline void dump_elems(const std::string& head, const std::vector<Element>& elems, int depth,
                       std::string& out);

// A node or parsed group: its head, then its elements. A chain of containers that each hold
// one container reads on one line.
inline void dump_chain(std::string head, const std::vector<Element>* elems, int depth,
                       std::string& out) {
  while (elems->size() == 1 && !(*elems)[0].is_token()) {
    head += " > " + head_of((*elems)[0]);
    elems = &elems_of((*elems)[0]);
  }
  dump_elems(head, *elems, depth, out);
}

inline void dump_elems(const std::string& head, const std::vector<Element>& elems, int depth,
                       std::string& out) {
  std::string indent(2 * static_cast<size_t>(depth), ' ');
  bool leaf = !elems.empty();
  for (const Element& e : elems) leaf = leaf && e.is_token();
  if (leaf) {
    out += indent + head + ":";
    for (size_t i = 0; i < elems.size(); ++i) {
      out += i == 0 ? " " : ", ";
      out += token_item(elems, i);
    }
    out += '\n';
    return;
  }
  out += indent + head + '\n';
  for (size_t i = 0; i < elems.size(); ++i) {
    if (elems[i].is_token()) {
      out += indent + "  " + token_item(elems, i) + '\n';
    } else {
      dump_chain(head_of(elems[i]), &elems_of(elems[i]), depth + 1, out);
    }
  }
}

}  // namespace tree_dump_detail

// The tree under `n`, one line per element, each line ending in a newline.
inline std::string tree_dump(const Node& n) {
  std::string out;
  tree_dump_detail::dump_chain(kind_name(n.kind), &n.elems, 0, out);
  return out;
}

// Tokens as source-like text, invisible groups shown as `«...»`.
inline std::string tokens_text(const TokenStream& s) {
  std::string out;
  tree_dump_detail::append_text(s, out);
  return out;
}

}  // namespace qv::syntax
