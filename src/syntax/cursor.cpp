#include "syntax/cursor.h"

#include <algorithm>
#include <array>

namespace qv::syntax {

Cursor::Cursor(const TokenStream& stream, ParseContext& ctx) : stream_(&stream), ctx_(&ctx) {}

const TokenTree* Cursor::peek(size_t n) const {
  size_t i = pos_ + n;
  return i < stream_->size() ? &(*stream_)[i] : nullptr;
}

const TokenTree& Cursor::bump() {
  return (*stream_)[pos_++];
}

bool Cursor::peek_ident(std::string_view text, size_t n) const {
  const TokenTree* t = peek(n);
  return t && t->is_ident(text);
}

bool Cursor::peek_punct(char c, size_t n) const {
  const TokenTree* t = peek(n);
  return t && t->is_punct(c);
}

bool Cursor::peek_op(std::string_view op, size_t n) const {
  if (op.empty()) return false;
  for (size_t i = 0; i < op.size(); ++i) {
    const TokenTree* t = peek(n + i);
    if (!t || !t->is_punct(op[i])) return false;
    if (i + 1 < op.size() && t->spacing() != Spacing::Joint) return false;
  }
  return true;
}

bool Cursor::peek_group(Delimiter d, size_t n) const {
  const TokenTree* t = peek(n);
  return t && t->is_group(d);
}

bool Cursor::peek_any_ident(size_t n) const {
  const TokenTree* t = peek(n);
  return t && t->is_ident();
}

bool Cursor::peek_literal(size_t n) const {
  const TokenTree* t = peek(n);
  return t && t->is_literal();
}

bool Cursor::peek_lifetime(size_t n) const {
  const TokenTree* t = peek(n);
  return t && t->is_punct('\'') && t->spacing() == Spacing::Joint && peek_any_ident(n + 1);
}

Cursor Cursor::enter(const TokenTree& group) const {
  Cursor inner(group.stream(), *ctx_);
  inner.top_level_ = false;
  inner.delimiter_ = group.delimiter();
  inner.end_span_ = group.close_span();
  return inner;
}

bool Cursor::finish_group() {
  if (at_end() || ctx_->unread) return false;
  const char* close = nullptr;
  switch (delimiter_) {
    case Delimiter::Parenthesis:
      close = "unexpected token, expected `)`";
      break;
    case Delimiter::Brace:
      close = "unexpected token, expected `}`";
      break;
    case Delimiter::Bracket:
      close = "unexpected token, expected `]`";
      break;
    case Delimiter::None:
      close = "unexpected token";
      break;
  }
  ctx_->unread = Diagnostic(close, error_span());
  return true;
}

Span Cursor::error_span() const {
  const TokenTree* t = peek();
  if (!t) return end_span_;
  return t->is_group() ? t->open_span() : t->span();
}

Diagnostic Cursor::error(std::string message) const {
  return Diagnostic(std::move(message), error_span());
}

Diagnostic Cursor::error_expected(std::string_view what) const {
  std::string msg = at_end() ? "unexpected end of input, expected " : "expected ";
  msg += what;
  return Diagnostic(std::move(msg), error_span());
}

Diagnostic Cursor::error_expected_punct(std::string_view what) const {
  std::string msg = "expected ";
  msg += what;
  return Diagnostic(std::move(msg), error_span());
}

// ---- lookahead ----

bool Lookahead::peek_ident(std::string_view text, std::string_view display) {
  tried_.emplace_back(display);
  return c_->peek_ident(text);
}

bool Lookahead::peek_punct(char c, std::string_view display) {
  tried_.emplace_back(display);
  return c_->peek_punct(c);
}

bool Lookahead::peek(bool matches, std::string_view display) {
  tried_.emplace_back(display);
  return matches;
}

Diagnostic Lookahead::error() const {
  if (tried_.empty()) {
    return c_->at_end() ? c_->error("unexpected end of input") : c_->error("unexpected token");
  }
  std::string what;
  if (tried_.size() == 1) {
    what = tried_[0];
  } else if (tried_.size() == 2) {
    what = tried_[0] + " or " + tried_[1];
  } else {
    what = "one of: ";
    for (size_t i = 0; i < tried_.size(); ++i) {
      if (i) what += ", ";
      what += tried_[i];
    }
  }
  return c_->error_expected(what);
}

namespace {
constexpr std::string_view kNestingError = "syntax nested too deeply";
}  // namespace

Diagnostic nesting_error(Span at, int limit) {
  return Diagnostic(
      std::string(kNestingError) + " (more than " + std::to_string(limit) + " levels)", at);
}

bool is_nesting_error(const Diagnostic& d) {
  return d.message.compare(0, kNestingError.size(), kNestingError) == 0;
}

Diagnostic DepthGuard::error() const {
  return nesting_error(span_, ctx_->depth > ParseContext::kMaxDepth ? ParseContext::kMaxDepth
                                                                    : ParseContext::kMaxHeight);
}

bool is_keyword(std::string_view text) {
  // Sorted, for binary search. `gen` is reserved only from the 2024 edition on.
  static constexpr std::array<std::string_view, 52> kKeywords = {
      "Self",    "_",     "abstract", "as",     "async",  "await",  "become",  "box",
      "break",   "const", "continue", "crate",  "do",     "dyn",    "else",    "enum",
      "extern",  "false", "final",    "fn",     "for",    "if",     "impl",    "in",
      "let",     "loop",  "macro",    "match",  "mod",    "move",   "mut",     "override",
      "priv",    "pub",   "ref",      "return", "self",   "static", "struct",  "super",
      "trait",   "true",  "try",      "type",   "typeof", "unsafe", "unsized", "use",
      "virtual", "where", "while",    "yield",
  };
  return std::binary_search(kKeywords.begin(), kKeywords.end(), text);
}

}  // namespace qv::syntax
