/*
 * Implements the parser's reading position over a token stream, together with its error messages,
 * nesting limits and keyword test. A cursor walks one stream; entering a group makes a second
 * cursor over its contents that shares the same ParseContext, so state such as the leftover-token
 * diagnostic holds for the whole parse. Errors take their place from the current token, or from
 * the closing delimiter once a group is used up. Lookahead collects what was tried at one position
 * and turns it into a single message.
 */
#include "syntax/cursor.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace qv::syntax {

// Only addresses are kept, so the stream and the context must outlive the cursor and those entered
// from it.
Cursor::Cursor(const TokenStream& stream, ParseContext& ctx) : stream_(&stream), ctx_(&ctx) {}

// Leaves this cursor where it is; a caller that wants to go past the group has to bump it
// separately.
Cursor Cursor::enter(const TokenTree& group) const {
  Cursor inner(group.stream(), *ctx_);
  inner.delimiter_ = group.delimiter();
  // error_span() falls back to this when the contents run out, so that error points at the closing
  // delimiter.
  inner.end_span_ = group.close_span();
  return inner;
}

// Records the first leftover token of the parse and returns true only if it did so. A diagnostic
// already in the context is kept, and the call then returns false just as it does at a clean end.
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
  // A group is marked by its opening delimiter alone, so the error has a definite place and does
  // not cover all the contents.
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

// Unlike error_expected(), this does not mention the end of input, even when there are no tokens
// left.
Diagnostic Cursor::error_expected_punct(std::string_view what) const {
  std::string msg = "expected ";
  msg += what;
  return Diagnostic(std::move(msg), error_span());
}

// ---- lookahead ----

bool Lookahead::peek_ident(std::string_view text, std::string_view display) {
  // Noted whether or not it matches, so error() can list the alternatives in the order they were
  // tried.
  tried_.emplace_back(display);
  return c_->peek_ident(text);
}

bool Lookahead::peek_punct(char c, std::string_view display) {
  tried_.emplace_back(display);
  return c_->peek_punct(c);
}

// For a test the caller has already made; only its description is recorded here.
bool Lookahead::peek(bool matches, std::string_view display) {
  tried_.emplace_back(display);
  return matches;
}

// Two alternatives read "a or b", three read "one of: a, b, c". With none tried there is nothing
// to expect, so only the position is described.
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
// is_nesting_error() recognises the diagnostic by this prefix, so nesting_error() must keep it at
// the front of the message.
constexpr std::string_view kNestingError = "syntax nested too deeply";
}  // namespace

Diagnostic nesting_error(Span at, int limit) {
  return Diagnostic(
      std::string(kNestingError) + " (more than " + std::to_string(limit) + " levels)", at);
}

bool is_nesting_error(const Diagnostic& d) {
  // A message shorter than the prefix simply compares unequal.
  return d.message.compare(0, kNestingError.size(), kNestingError) == 0;
}

// Meant for a guard that has refused to go deeper. Exceeding the depth limit is checked first; any
// other refusal is reported against kMaxHeight.
Diagnostic DepthGuard::error() const {
  if (ctx_->depth > ctx_->depth_limit) {
    // A limit below kMaxDepth means the input may still be within the full limit, and the flag
    // records that difference.
    if (ctx_->depth_limit < ParseContext::kMaxDepth) ctx_->stopped_shallow = true;
    return nesting_error(span_, ctx_->depth_limit);
  }
  return nesting_error(span_, ParseContext::kMaxHeight);
}

namespace {

// Keywords are at most eight bytes long: a word of that size is compared as one 64-bit
// number (its bytes in order, zeros above), and among words of one length equal numbers mean
// equal words. The parser asks about nearly every identifier it meets, and a string
// comparison per candidate keyword was most of the cost of reading a signature.
constexpr size_t kMaxKeyword = 8;

// "as" becomes 0x7361: 0x61 in the low byte and 0x73 above it. The word must have at most eight
// bytes, or the shift would reach the width of the number.
constexpr uint64_t word_number(std::string_view w) {
  uint64_t n = 0;
  const char* p = w.data();
  for (size_t i = 0; i < w.size(); ++i) n |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return n;
}

template <size_t N>
bool has_number(const uint64_t (&numbers)[N], uint64_t n) {
  for (uint64_t k : numbers)
    if (k == n) return true;
  return false;
}

}  // namespace

bool is_keyword(std::string_view text) {
  // By length, so that a lookup compares a few words of the same size. `gen` is reserved
  // only from the 2024 edition on.
  static constexpr uint64_t k1[] = {word_number("_")};
  static constexpr uint64_t k2[] = {word_number("as"), word_number("do"), word_number("fn"),
                                    word_number("if"), word_number("in")};
  static constexpr uint64_t k3[] = {word_number("box"), word_number("dyn"), word_number("for"),
                                    word_number("let"), word_number("mod"), word_number("mut"),
                                    word_number("pub"), word_number("ref"), word_number("try"),
                                    word_number("use")};
  static constexpr uint64_t k4[] = {word_number("Self"), word_number("else"), word_number("enum"),
                                    word_number("impl"), word_number("loop"), word_number("move"),
                                    word_number("priv"), word_number("self"), word_number("true"),
                                    word_number("type")};
  static constexpr uint64_t k5[] = {
      word_number("async"), word_number("await"), word_number("break"), word_number("const"),
      word_number("crate"), word_number("false"), word_number("final"), word_number("macro"),
      word_number("match"), word_number("super"), word_number("trait"), word_number("where"),
      word_number("while"), word_number("yield")};
  static constexpr uint64_t k6[] = {
      word_number("become"), word_number("extern"), word_number("return"), word_number("static"),
      word_number("struct"), word_number("typeof"), word_number("unsafe")};
  static constexpr uint64_t k7[] = {word_number("unsized"), word_number("virtual")};
  static constexpr uint64_t k8[] = {word_number("abstract"), word_number("continue"),
                                    word_number("override")};
  // Has to come before word_number(), which cannot take longer words.
  if (text.size() > kMaxKeyword) return false;
  uint64_t n = word_number(text);
  switch (text.size()) {
    case 1:
      return has_number(k1, n);
    case 2:
      return has_number(k2, n);
    case 3:
      return has_number(k3, n);
    case 4:
      return has_number(k4, n);
    case 5:
      return has_number(k5, n);
    case 6:
      return has_number(k6, n);
    case 7:
      return has_number(k7, n);
    case 8:
      return has_number(k8, n);
    // Only the empty text gets here, and it is no keyword.
    default:
      return false;
  }
}

// These words are in the tables of is_keyword() too; is_name_ident() uses this list to let them
// through as names. The length is tested first, so word_number() sees only three or five bytes.
bool is_edition_keyword(std::string_view text) {
  static constexpr uint64_t k3[] = {word_number("dyn"), word_number("try")};
  static constexpr uint64_t k5[] = {word_number("async"), word_number("await")};
  if (text.size() == 3) return has_number(k3, word_number(text));
  return text.size() == 5 && has_number(k5, word_number(text));
}

bool is_name_ident(const TokenTree& t) {
  if (!t.is_ident()) return false;
  std::string_view text = t.text();
  // So `r#fn`, `union` and `async` are names, while a bare `fn` is not.
  return t.is_raw() || !is_keyword(text) || is_edition_keyword(text);
}

}  // namespace qv::syntax
