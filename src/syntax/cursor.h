// A parse cursor over token trees, with forks for trying alternatives, lookahead that
// collects what was tried, and the placement rules for errors at the end of the input.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/diagnostic.h"
#include "host/tokens.h"

namespace qv::syntax {

// Shared by all cursors of one parse.
struct ParseContext {
  // Syntax nested deeper than a limit is refused with an error instead of exhausting the
  // stack: `depth` counts the parser's own recursion, `height` the levels of the tree being
  // built above the current point, which grows without recursion in chains such as
  // `a + b + ...` or `x.f().g()...` (the visitor recurses over the tree; printing, copies,
  // equality and destruction do not).
  //
  // A parse runs first with `kShallowDepth`, which fits any host's stack (at most about
  // 700 KiB at -O2); one that meets that limit runs again on a large stack (see
  // parse_shallow_then_deep in stack.h) up to `kMaxDepth`, which needs at most about 45 MiB. The
  // limits lie above the deepest nesting rustc itself compiles, per construct
  // (bench/nesting/README.md): else-if chains 12,800, unary operators 5,440, binary and method
  // chains 5,312, calls 5,216, generic types 4,128, tuple types 3,616, reference types 3,456,
  // references 2,944, assignment chains 2,736, patterns 2,416, function-pointer types 2,176,
  // parentheses, closures and tuples 1,184, arrays 1,032, matches 856, blocks 776, nested ifs 720,
  // nested fn items 568; a level of those costs our parser one to four of `depth` (or of `height`,
  // for chains).
  static constexpr int kShallowDepth = 256;
  static constexpr int kMaxDepth = 16384;
  static constexpr int kMaxHeight = 32768;
  int depth = 0;
  int height = 0;
  int depth_limit = kShallowDepth;
  // Set when the parse stopped at a depth limit below kMaxDepth: a larger stack may do.
  bool stopped_shallow = false;
  // The first group that a parse read only in part (see Cursor::finish_group).
  std::optional<Diagnostic> unread;
};

class Cursor {
 public:
  // A cursor over a top-level stream: its end lies at the call site.
  Cursor(const TokenStream& stream, ParseContext& ctx);

  ParseContext& ctx() const { return *ctx_; }

  bool at_end() const { return pos_ >= stream_->size(); }
  // The tree `n` ahead, or nullptr past the end.
  const TokenTree* peek(size_t n = 0) const;
  // Consumes and returns the next tree. Only valid when !at_end().
  const TokenTree& bump();
  size_t position() const { return pos_; }
  size_t remaining() const { return at_end() ? 0 : stream_->size() - pos_; }

  bool peek_ident(std::string_view text, size_t n = 0) const;
  bool peek_punct(char c, size_t n = 0) const;
  // `op` as consecutive punctuation, all but the last joint: peek_op("::"), peek_op("..=").
  bool peek_op(std::string_view op, size_t n = 0) const;
  bool peek_group(Delimiter d, size_t n = 0) const;
  bool peek_any_ident(size_t n = 0) const;
  bool peek_literal(size_t n = 0) const;
  // A lifetime or label: `'` joint followed by an identifier.
  bool peek_lifetime(size_t n = 0) const;

  // A cursor over the contents of `group`, which must be the tree just consumed (or peeked);
  // its end lies at the group's closing delimiter.
  Cursor enter(const TokenTree& group) const;
  // The copy is independent: advance it to try an alternative, then `advance_to` on success.
  Cursor fork() const { return *this; }
  void advance_to(const Cursor& fork) { pos_ = fork.pos_; }

  // Records, once per parse, "unexpected token, expected `)`" (or `}` / `]`) at the first
  // unread token of a group cursor that did not reach its end. Returns whether it was done.
  bool finish_group();

  // Where an error about the next token goes: the next token's span (a group's opening
  // delimiter), or at the end the call site (top level) or the closing delimiter.
  Span error_span() const;
  // "expected `=`"-style errors keep their text at the end of input; messages of lookahead,
  // keywords, identifiers and delimiters get "unexpected end of input, " in front there.
  Diagnostic error(std::string message) const;
  Diagnostic error_expected(std::string_view what) const;  // "expected " + what, prefixed at end
  Diagnostic error_expected_punct(std::string_view what) const;  // no prefix at the end

  // The delimiter that closes this cursor's group (for the unread-contents message).
  Delimiter delimiter() const { return delimiter_; }

 private:
  const TokenStream* stream_;
  size_t pos_ = 0;
  ParseContext* ctx_;
  Delimiter delimiter_ = Delimiter::None;
  Span end_span_;
};

// The peeks run for nearly every token the parser looks at: they live here to be inlined.
inline const TokenTree* Cursor::peek(size_t n) const {
  size_t i = pos_ + n;
  return i < stream_->size() ? &(*stream_)[i] : nullptr;
}

inline const TokenTree& Cursor::bump() {
  return (*stream_)[pos_++];
}

inline bool Cursor::peek_ident(std::string_view text, size_t n) const {
  // TokenTree::is_ident compares lengths first, inline: most words asked about differ from
  // the one ahead in length, and are answered without a call.
  const TokenTree* t = peek(n);
  return t && t->is_ident(text);
}

inline bool Cursor::peek_punct(char c, size_t n) const {
  const TokenTree* t = peek(n);
  return t && t->is_punct(c);
}

inline bool Cursor::peek_op(std::string_view op, size_t n) const {
  if (op.empty()) return false;
  for (size_t i = 0; i < op.size(); ++i) {
    const TokenTree* t = peek(n + i);
    if (!t || !t->is_punct(op[i])) return false;
    if (i + 1 < op.size() && t->spacing() != Spacing::Joint) return false;
  }
  return true;
}

inline bool Cursor::peek_group(Delimiter d, size_t n) const {
  const TokenTree* t = peek(n);
  return t && t->is_group(d);
}

inline bool Cursor::peek_any_ident(size_t n) const {
  const TokenTree* t = peek(n);
  return t && t->is_ident();
}

inline bool Cursor::peek_literal(size_t n) const {
  const TokenTree* t = peek(n);
  return t && t->is_literal();
}

inline bool Cursor::peek_lifetime(size_t n) const {
  const TokenTree* t = peek(n);
  return t && t->is_punct('\'') && t->spacing() == Spacing::Joint && peek_any_ident(n + 1);
}

// Tries alternatives in order and remembers their display texts for the error.
class Lookahead {
 public:
  explicit Lookahead(const Cursor& c) : c_(&c) {}

  // Whether the next token matches; `display` is what the error lists, e.g. "`name`",
  // "string literal", "identifier", "`,`".
  bool peek_ident(std::string_view text, std::string_view display);
  bool peek_punct(char c, std::string_view display);
  bool peek(bool matches, std::string_view display);

  // "expected X", "expected X or Y", or "expected one of: X, Y, Z", at the next token;
  // at the end of input with "unexpected end of input, " in front.
  Diagnostic error() const;

 private:
  const Cursor* c_;
  std::vector<std::string> tried_;
};

// Raises the nesting depth (and the tree's height) for a scope; `ok()` is false (and the
// parse must stop with `error()`) when a limit is passed.
class DepthGuard {
 public:
  explicit DepthGuard(const Cursor& c) : ctx_(&c.ctx()), span_(c.error_span()) {
    ++ctx_->depth;
    ++ctx_->height;
  }
  ~DepthGuard() {
    --ctx_->depth;
    --ctx_->height;
  }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  bool ok() const {
    return ctx_->depth <= ctx_->depth_limit && ctx_->height <= ParseContext::kMaxHeight;
  }
  Diagnostic error() const;

 private:
  ParseContext* ctx_;
  Span span_;
};

// The error for syntax nested past `limit` levels, at `at`.
Diagnostic nesting_error(Span at, int limit);
// Whether `d` is that error, which no fallback between alternatives may swallow.
bool is_nesting_error(const Diagnostic& d);

// Rust's strict and reserved keywords (2018+), which an identifier may not be unless raw.
bool is_keyword(std::string_view text);
// `async`, `await`, `dyn` and `try`: keywords from the 2018 edition on, plain identifiers in
// edition-2015 code. The compiler does not tell a macro which edition its input is written
// in, so these read as identifiers wherever their newer meaning does not apply.
bool is_edition_keyword(std::string_view text);
// An identifier token that may be a name: no keyword, or raw, or an edition keyword.
bool is_name_ident(const TokenTree& t);

}  // namespace qv::syntax
