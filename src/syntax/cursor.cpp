#include "syntax/cursor.h"

#include <algorithm>
#include <array>

namespace qv::syntax {

Cursor::Cursor(const TokenStream& stream, ParseContext& ctx) : stream_(&stream), ctx_(&ctx) {}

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
  if (ctx_->depth > ctx_->depth_limit) {
    if (ctx_->depth_limit < ParseContext::kMaxDepth) ctx_->stopped_shallow = true;
    return nesting_error(span_, ctx_->depth_limit);
  }
  return nesting_error(span_, ParseContext::kMaxHeight);
}

bool is_keyword(std::string_view text) {
  // By length, so that a lookup compares a few words of the same size. `gen` is reserved
  // only from the 2024 edition on.
  static constexpr std::string_view k1[] = {"_"};
  static constexpr std::string_view k2[] = {"as", "do", "fn", "if", "in"};
  static constexpr std::string_view k3[] = {"box", "dyn", "for", "let", "mod",
                                            "mut", "pub", "ref", "try", "use"};
  static constexpr std::string_view k4[] = {"Self", "else", "enum", "impl", "loop",
                                            "move", "priv", "self", "true", "type"};
  static constexpr std::string_view k5[] = {"async", "await", "break", "const", "crate",
                                            "false", "final", "macro", "match", "super",
                                            "trait", "where", "while", "yield"};
  static constexpr std::string_view k6[] = {"become", "extern", "return", "static",
                                            "struct", "typeof", "unsafe"};
  static constexpr std::string_view k7[] = {"unsized", "virtual"};
  static constexpr std::string_view k8[] = {"abstract", "continue", "override"};
  auto in = [&](const auto& words) {
    for (std::string_view w : words)
      if (w == text) return true;
    return false;
  };
  switch (text.size()) {
    case 1:
      return in(k1);
    case 2:
      return in(k2);
    case 3:
      return in(k3);
    case 4:
      return in(k4);
    case 5:
      return in(k5);
    case 6:
      return in(k6);
    case 7:
      return in(k7);
    case 8:
      return in(k8);
    default:
      return false;
  }
}

bool is_edition_keyword(std::string_view text) {
  return text == "async" || text == "await" || text == "dyn" || text == "try";
}

bool is_name_ident(const TokenTree& t) {
  return t.is_ident() && (t.is_raw() || !is_keyword(t.text()) || is_edition_keyword(t.text()));
}

}  // namespace qv::syntax
