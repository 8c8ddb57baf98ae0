#include "host/tokens.h"

#include <cstdio>

namespace qv {

// ---- TokenStream ----

TokenStream::TokenStream(std::initializer_list<TokenTree> trees) : trees_(trees) {}

void TokenStream::push(TokenTree tree) {
  trees_.push_back(std::move(tree));
}

void TokenStream::append(const TokenStream& other) {
  trees_.insert(trees_.end(), other.trees_.begin(), other.trees_.end());
}

void TokenStream::append(TokenStream&& other) {
  if (trees_.empty()) {
    trees_ = std::move(other.trees_);
    return;
  }
  trees_.insert(trees_.end(), std::make_move_iterator(other.trees_.begin()),
                std::make_move_iterator(other.trees_.end()));
}

TokenStream TokenStream::with_span(Span span) const {
  TokenStream out;
  out.trees_.reserve(trees_.size());
  for (const TokenTree& t : trees_) out.trees_.push_back(t.with_span(span));
  return out;
}

namespace {

void print_stream(const TokenStream& s, std::string& out);

void print_tree(const TokenTree& t, std::string& out) {
  switch (t.kind()) {
    case TokenKind::Group: {
      static const char* const kOpen[] = {"(", "{", "[", ""};
      static const char* const kClose[] = {")", "}", "]", ""};
      int d = static_cast<int>(t.delimiter());
      out += kOpen[d];
      print_stream(t.stream(), out);
      out += kClose[d];
      break;
    }
    default:
      out += t.text();
  }
}

void print_stream(const TokenStream& s, std::string& out) {
  for (size_t i = 0; i < s.size(); ++i) {
    const TokenTree& t = s[i];
    print_tree(t, out);
    bool last = i + 1 == s.size();
    if (!last && !(t.is_punct() && t.spacing() == Spacing::Joint)) out += ' ';
  }
}

}  // namespace

std::string TokenStream::to_string() const {
  std::string out;
  print_stream(*this, out);
  return out;
}

bool operator==(const TokenStream& a, const TokenStream& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// ---- TokenTree ----

TokenTree TokenTree::ident(std::string_view text, Span span) {
  TokenTree t;
  t.kind_ = TokenKind::Ident;
  t.text_ = std::string(text);
  t.span_ = span;
  return t;
}

TokenTree TokenTree::punct(char ch, Spacing spacing, Span span) {
  TokenTree t;
  t.kind_ = TokenKind::Punct;
  t.text_ = std::string(1, ch);
  t.spacing_ = spacing;
  t.span_ = span;
  return t;
}

TokenTree TokenTree::literal(std::string_view text, Span span) {
  TokenTree t;
  t.kind_ = TokenKind::Literal;
  t.text_ = std::string(text);
  t.span_ = span;
  return t;
}

TokenTree TokenTree::string_literal(std::string_view value, Span span) {
  return literal(escape_string_literal(value), span);
}

TokenTree TokenTree::group(Delimiter delimiter, TokenStream stream, Span span) {
  return group(delimiter, std::move(stream), span, span, span);
}

TokenTree TokenTree::group(Delimiter delimiter, TokenStream stream, Span span, Span open,
                           Span close) {
  TokenTree t;
  t.kind_ = TokenKind::Group;
  t.delimiter_ = delimiter;
  t.span_ = span;
  t.body_ = std::make_shared<const GroupBody>(GroupBody{std::move(stream), open, close});
  return t;
}

std::string_view TokenTree::unraw() const {
  std::string_view v = text_;
  if (is_raw()) v.remove_prefix(2);
  return v;
}

const TokenStream& TokenTree::stream() const {
  static const TokenStream kEmpty;
  return body_ ? body_->stream : kEmpty;
}

Span TokenTree::open_span() const {
  return body_ ? body_->open : span_;
}
Span TokenTree::close_span() const {
  return body_ ? body_->close : span_;
}

void TokenTree::set_span(Span span) {
  if (span == span_ && (!body_ || (body_->open == span && body_->close == span))) return;
  span_ = span;
  origin_ = kNoOrigin;
  if (body_) body_ = std::make_shared<const GroupBody>(GroupBody{body_->stream, span, span});
}

TokenTree TokenTree::with_span(Span span) const {
  TokenTree t = *this;
  if (is_group()) {
    t.body_ =
        std::make_shared<const GroupBody>(GroupBody{body_->stream.with_span(span), span, span});
    t.span_ = span;
    t.origin_ = kNoOrigin;
  } else {
    t.set_span(span);
  }
  return t;
}

std::string TokenTree::to_string() const {
  std::string out;
  print_tree(*this, out);
  return out;
}

bool operator==(const TokenTree& a, const TokenTree& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case TokenKind::Group:
      return a.delimiter_ == b.delimiter_ && a.stream() == b.stream();
    case TokenKind::Punct:
      return a.text_ == b.text_ && a.spacing_ == b.spacing_;
    default:
      return a.text_ == b.text_;
  }
}

// ---- literals ----

std::string escape_string_literal(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  for (unsigned char c : value) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace qv
