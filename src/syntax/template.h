// Token templates: generated code written as the Rust it is.
//
//   tmpl("let __quorvel_attr_span = #span;", {{"span", span_tokens}}, call_span)
//
// `QV_TMPL("...")` in place of the text lexes it once, on first use, into an immutable token
// list that every call then copies with the span put in; a plain text is lexed on each call.
// `#name` is replaced by the
// argument's tokens, which keep their own spans; `#(...)*` and `#(...),*` repeat their contents
// once per element of the list arguments named inside (all of the same length), with an
// optional one-character punct separator. `##` stands for a plain `#`, though only `#` before
// an identifier or `(` is a placeholder, so attributes (`#[allow(...)]`, `#![...]`) need no
// escaping. Every token of the text itself, group delimiters included, gets `span` and no
// origin; multi-character operators come out as the lexer makes them (joint, the last alone).
//
// A template that does not lex, an unknown placeholder, an argument the template never uses
// or lists of different lengths are programming errors: they throw std::logic_error.
#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "host/tokens.h"

namespace qv {

// One template argument: a stream, a tree, or a list of streams for repetitions. It refers to
// an lvalue passed in rather than copying it, and owns an rvalue; it lives for one tmpl() call.
class TmplArg {
 public:
  TmplArg(const TokenStream& stream) : kind_(Kind::Stream), stream_(&stream) {}
  TmplArg(TokenStream&& stream) : kind_(Kind::Stream), owned_stream_(std::move(stream)) {}
  TmplArg(const TokenTree& tree) : kind_(Kind::Tree), tree_(&tree) {}
  TmplArg(TokenTree&& tree) : kind_(Kind::Tree), owned_tree_(std::move(tree)) {}
  TmplArg(const std::vector<TokenStream>& list) : kind_(Kind::List), list_(&list) {}
  TmplArg(std::vector<TokenStream>&& list) : kind_(Kind::List), owned_list_(std::move(list)) {}

  bool is_list() const { return kind_ == Kind::List; }
  const std::vector<TokenStream>& list() const { return list_ ? *list_ : owned_list_; }
  // Appends a stream or tree argument's tokens to `out`.
  void append_to(TokenStream& out) const;
  // How many trees the argument puts in place at most, where it stands (a list: all its
  // elements and a separator between each two): what the output reserves for it.
  size_t size_hint() const;

 private:
  enum class Kind { Stream, Tree, List };
  Kind kind_;
  const TokenStream* stream_ = nullptr;
  const TokenTree* tree_ = nullptr;
  const std::vector<TokenStream>* list_ = nullptr;
  TokenStream owned_stream_;
  TokenTree owned_tree_;
  std::vector<TokenStream> owned_list_;
};

// A template's text, lexed. Its tokens carry the call site; tmpl() gives them their span.
class Template {
 public:
  // Throws std::logic_error when the text does not lex. `code` must outlive the template.
  explicit Template(std::string_view code);
  // The segments refer to the template's own streams by address.
  Template(const Template&) = delete;
  Template& operator=(const Template&) = delete;
  std::string_view code() const { return code_; }
  const TokenStream& tokens() const { return tokens_; }

  // Tokens `[begin, end)` of a stream of the text that come out as they are on the call site
  // (no placeholder among them), kept as one stream to be appended whole.
  struct Segment {
    size_t begin;
    size_t end;
    TokenStream tokens;
  };
  // The segments of `stream`, one of this template's streams, in order; empty when none.
  const std::vector<Segment>& segments(const TokenStream& stream) const;

 private:
  void plan(const TokenStream& stream);

  std::string_view code_;
  TokenStream tokens_;
  std::vector<std::pair<const TokenStream*, std::vector<Segment>>> segments_;
};

TokenStream tmpl(const Template& code,
                 std::initializer_list<std::pair<std::string_view, TmplArg>> args = {},
                 Span span = Span::call_site());
TokenStream tmpl(std::string_view code,
                 std::initializer_list<std::pair<std::string_view, TmplArg>> args = {},
                 Span span = Span::call_site());
// The same expansion appended to `out`, where the caller would append tmpl()'s stream: no
// stream of its own in between, whose trees would each be moved once more.
void tmpl_into(TokenStream& out, const Template& code,
               std::initializer_list<std::pair<std::string_view, TmplArg>> args = {},
               Span span = Span::call_site());

}  // namespace qv

// The template of a literal text, lexed once per program: a function-local static, immutable
// once made (and made thread-safely), so no state passes from one expansion to the next.
#define QV_TMPL(code)                    \
  ([]() -> const ::qv::Template& {       \
    static const ::qv::Template t(code); \
    return t;                            \
  }())

namespace qv {}  // namespace qv
