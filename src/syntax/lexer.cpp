#include "syntax/lexer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/char_class.h"
#include "syntax/literal.h"

namespace qv {
namespace {

using literal_detail::decode_utf8;
using literal_detail::EscapeMode;

constexpr uint32_t kEof = UINT32_MAX;

// Deeper nesting is refused. The lexer and the token trees keep their own stacks, so this only
// bounds the input: it lies far beyond what the compiler itself lexes (its lexer overflows
// an 8 MiB stack at about 10,500 levels), so that whatever the compiler hands over lexes here.
constexpr size_t kMaxDepth = 100000;

bool is_digit(uint32_t c) {
  return c >= '0' && c <= '9';
}

constexpr uint64_t kHighBits = 0x8080808080808080u;

uint64_t load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
uint32_t load4(const char* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// The last up to eight bytes of `p[0..n)`, read without going past either end, as one word:
// equal texts give equal words.
uint64_t tail_word(const char* p, size_t n) {
  if (n >= 8) return load8(p + n - 8);
  if (n >= 4) return load4(p) | uint64_t{load4(p + n - 4)} << 32;
  if (n == 0) return 0;
  return static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
         static_cast<unsigned char>(p[n - 1]) << 16;
}

bool same_bytes(const char* a, const char* b, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (load8(a + i) != load8(b + i)) return false;
  return tail_word(a, n) == tail_word(b, n);
}

// Pattern_White_Space beyond ASCII, which the compiler also skips.
bool is_unicode_whitespace(uint32_t cp) {
  return cp == 0x85 || cp == 0x200E || cp == 0x200F || cp == 0x2028 || cp == 0x2029;
}

// See lexer.h: a cheap stand-in for XID_Start / XID_Continue beyond ASCII.
bool is_ident_char(uint32_t cp) {
  if (cp < 0x80) return chars::is_ident_continue(static_cast<unsigned char>(cp));
  if (cp == kEof || is_unicode_whitespace(cp)) return false;
  if (cp <= 0xBF) return cp == 0xAA || cp == 0xB5 || cp == 0xBA;
  if (cp == 0xD7 || cp == 0xF7) return false;
  if (cp >= 0x2000 && cp <= 0x206F) {
    return cp == 0x200C || cp == 0x200D || cp == 0x203F || cp == 0x2040 || cp == 0x2054;
  }
  return cp != 0x3000 && cp != 0xFEFF;
}

bool is_ident_start(uint32_t cp) {
  return is_ident_char(cp) && !is_digit(cp);
}

// A punctuation token in source; `'` opens a lifetime or a character literal instead.
bool is_punct_char(int c) {
  return c >= 0 && c != '\'' && chars::is_punct(static_cast<unsigned char>(c));
}

// How a character that starts no token is shown: invisible ones escaped.
std::string describe_char(uint32_t cp) {
  bool invisible = cp < 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0xAD ||
                   (cp >= 0x2000 && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202F) ||
                   (cp >= 0x205F && cp <= 0x206F) || cp == 0x3000 || cp == 0xFEFF;
  std::string out;
  if (invisible) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
    out = buf;
  } else {
    literal_detail::encode_utf8(cp, out);
  }
  return out;
}

// The literal of a doc comment's text, written over `out`.
void doc_literal(std::string_view content, std::string& out) {
  // Enough `#`s that no `"##...` inside the text closes the raw string.
  size_t hashes = 0;
  for (size_t q = content.find('"'); q != std::string_view::npos; q = content.find('"', q + 1)) {
    size_t end = q + 1;
    while (end < content.size() && content[end] == '#') ++end;
    hashes = std::max(hashes, end - q);
  }
  // A raw string holds at most 255 `#`s and no lone carriage return; past that only an
  // escaped string can carry the text.
  if (hashes > 255 || content.find('\r') != std::string_view::npos) {
    out = escape_string_literal(content);
    return;
  }
  out.clear();
  out += 'r';
  out.append(hashes, '#');
  out += '"';
  out += content;
  out += '"';
  out.append(hashes, '#');
}

// Identifiers and short literals repeat: a file names the same few dozen words over and over.
// The first occurrence of a text makes its tree; later ones copy that tree, sharing its text
// (no allocation), and take their own span. Keys are the stored trees' own texts.
class TextTable {
 public:
  // Longer texts (doc comments, long strings) are rarely repeated; hashing them costs more
  // than it saves.
  static constexpr size_t kLongest = 48;

  explicit TextTable(size_t source_size) {
    size_t want = source_size / 64;  // about one distinct text per 64 bytes of code
    capacity_ = 16;
    while (capacity_ < want && capacity_ < 4096) capacity_ *= 2;
  }

  // A tree of `kind` with `text` to copy and give `span`: one made earlier, or a new one made
  // with `span`. Null when the text is not kept, or when the stored tree's span has the id of
  // `span` but another position (setting the span would keep the old one).
  const TokenTree* find(TokenKind kind, std::string_view text, Span span) {
    if (text.size() > kLongest) return nullptr;
    if (slots_.empty()) {
      slots_.resize(capacity_);
      trees_.reserve(capacity_ / 2);  // the table grows before its trees outnumber this
    }
    const uint32_t h = hash(text, kind);
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const uint64_t slot = slots_[i];
      if (slot == 0) {
        slots_[i] = uint64_t{h} << 32 | (trees_.size() + 1);
        trees_.push_back(kind == TokenKind::Ident ? TokenTree::ident(text, span)
                                                  : TokenTree::literal(text, span));
        if (trees_.size() * 2 > slots_.size()) grow();  // may move the trees
        return &trees_.back();
      }
      if (slot >> 32 != h) continue;
      const TokenTree& tree = trees_[static_cast<uint32_t>(slot) - 1];
      if (tree.kind() != kind) continue;
      const std::string& have = tree.text();
      if (have.size() != text.size() || !same_bytes(have.data(), text.data(), text.size()))
        continue;
      const Span had = tree.span();
      if (had == span && (had.line != span.line || had.column != span.column)) return nullptr;
      return &tree;
    }
  }

 private:
  // Eight bytes at a time: texts are short, and only equal ones need equal hashes.
  static uint32_t hash(std::string_view text, TokenKind kind) {
    uint64_t h = (text.size() << 8 | static_cast<uint64_t>(kind)) * 0x9E3779B97F4A7C15u;
    for (size_t i = 0; i + 8 < text.size(); i += 8)
      h = (h ^ load8(text.data() + i)) * 0xFF51AFD7ED558CCDu;
    h = (h ^ tail_word(text.data(), text.size())) * 0xFF51AFD7ED558CCDu;
    return static_cast<uint32_t>(h >> 32);
  }
  void grow() {
    std::vector<uint64_t> old(slots_.size() * 4);
    old.swap(slots_);
    trees_.reserve(slots_.size() / 2);
    const size_t mask = slots_.size() - 1;
    for (uint64_t slot : old) {
      if (slot == 0) continue;
      size_t i = (slot >> 32) & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  // A hash in the high half, the index of its tree plus one in the low half; 0 is free. Small,
  // so that probing stays in the cache; allocated at the first text.
  std::vector<uint64_t> slots_;
  std::vector<TokenTree> trees_;  // the first occurrence of each text, in order
  size_t capacity_;
};

class Lexer {
 public:
  Lexer(std::string_view source, const LexOptions& options)
      : s_(source), opt_(options), next_tree_(options.first_tree), texts_(source.size()) {}

  ErrorOr<TokenStream> run();

 private:
  struct Frame {
    char close;
    Delimiter delimiter;
    uint32_t tree;
    size_t offset;
    Span span;
    Span open;
    size_t first;  // where the group's trees start in `trees_`
  };

  int ch(size_t i) const { return i < s_.size() ? static_cast<unsigned char>(s_[i]) : -1; }
  uint32_t cp_at(size_t i, size_t* len) const {
    uint32_t cp = kEof;
    *len = i < s_.size() ? decode_utf8(s_, i, &cp) : 0;
    return *len ? cp : kEof;
  }
  bool ident_start_at(size_t i) const {
    size_t len;
    return is_ident_start(cp_at(i, &len));
  }
  size_t eat_ident(size_t i) const {
    for (;;) {
      if (i < s_.size() && static_cast<unsigned char>(s_[i]) < 0x80) {
        if (!chars::is_ident_continue(static_cast<unsigned char>(s_[i]))) return i;
        ++i;
        continue;
      }
      size_t len;
      if (!is_ident_char(cp_at(i, &len))) return i;
      i += len;
    }
  }
  size_t eat_suffix(size_t i) const { return ident_start_at(i) ? eat_ident(i) : i; }
  bool punct_starts_at(size_t i) const {
    int c = ch(i);
    if (!is_punct_char(c)) return false;
    return !(c == '/' && (ch(i + 1) == '/' || ch(i + 1) == '*'));
  }

  // Tokens are located in order: the line advances newline by newline (found with memchr),
  // and in pure ASCII text a column is a distance from the line's start.
  void locate(size_t off, uint32_t* line, uint32_t* column) {
    if (off < line_start_) restart_lines();
    while (next_newline_ < off) next_line();
    *line = line_;
    *column = ascii_ ? static_cast<uint32_t>(off - line_start_) + 1 : count_column(off);
  }
  void restart_lines();
  void next_line();
  size_t find_newline(size_t from) const;
  uint32_t count_column(size_t off);
  // `s` with the line and column of `off`, or the span every token gets.
  Span span(Span s, size_t off) {
    if (opt_.span) return *opt_.span;
    locate(off, &s.line, &s.column);
    return s;
  }
  uint32_t take_tree() { return next_tree_++; }
  // Puts a tree (copied or moved) where the open group gathers its trees, and returns it there.
  template <class Tree>
  TokenTree& place(Tree&& tree) {
    if (stack_.size() == 1) {
      root_.push(std::forward<Tree>(tree));
      return root_[root_.size() - 1];
    }
    return trees_.emplace_back(std::forward<Tree>(tree));
  }
  void push(TokenTree&& tree, uint32_t index) {
    TokenTree& placed = place(std::move(tree));
    if (opt_.origins) placed.set_origin(index);
  }
  // An identifier or literal, its text shared with earlier ones; the copy is made in place.
  void push_text(TokenKind kind, std::string_view text, Span span, uint32_t index) {
    const TokenTree* shared = texts_.find(kind, text, span);
    if (!shared) {
      push(kind == TokenKind::Ident ? TokenTree::ident(text, span) : TokenTree::literal(text, span),
           index);
      return;
    }
    TokenTree& placed = place(*shared);
    placed.set_span(span);
    if (opt_.origins) placed.set_origin(index);
  }
  void emit_literal(size_t start, size_t end) {
    uint32_t t = take_tree();
    push_text(TokenKind::Literal, s_.substr(start, end - start), span(Span::of_tree(t), start), t);
    pos_ = end;
  }
  bool fail(std::string message, size_t off) {
    Span at;
    locate(off, &at.line, &at.column);
    error_.emplace(std::move(message), at);
    return false;
  }

  TokenStream take_stream(size_t first);
  bool step();
  bool line_comment();
  bool block_comment();
  void emit_doc(bool inner, std::string_view content, size_t off);
  bool ident();
  bool raw_ident();
  bool punct();
  bool open(char c);
  bool close(char c);
  bool quoted(size_t start, size_t prefix, EscapeMode mode);
  bool raw_string(size_t start, size_t prefix, EscapeMode mode);
  bool quote_or_lifetime();
  bool char_literal(size_t start, size_t prefix, EscapeMode mode);
  bool number();

  std::string_view s_;
  LexOptions opt_;
  size_t pos_ = 0;
  bool ascii_ = true;  // no byte from 0x80 up: every byte is a column
  // Position cursor: the current line, where it starts, and where the next one does.
  uint32_t line_ = 1;
  size_t line_start_ = 0;
  size_t next_newline_ = 0;
  size_t column_off_ = 0;  // beyond ASCII: where `column_` was counted to, on the current line
  uint32_t column_ = 1;
  uint32_t next_tree_ = 0;
  std::vector<Frame> stack_;
  TokenStream root_;
  // The trees of every open group, innermost last: one buffer, so that each group's stream is
  // allocated once at its exact size when it closes.
  std::vector<TokenTree> trees_;
  std::optional<Diagnostic> error_;
  TextTable texts_;
  std::string doc_;  // a doc comment's literal, built here to spare an allocation per comment
};

void Lexer::restart_lines() {
  line_ = 1;
  line_start_ = 0;
  next_newline_ = find_newline(0);
  column_off_ = 0;
  column_ = 1;
}

void Lexer::next_line() {
  ++line_;
  line_start_ = next_newline_ + 1;
  next_newline_ = find_newline(line_start_);
}

size_t Lexer::find_newline(size_t from) const {
  // An empty text may have no data at all, which memchr must not be handed.
  if (from >= s_.size()) return s_.size();
  const void* nl = std::memchr(s_.data() + from, '\n', s_.size() - from);
  return nl ? static_cast<size_t>(static_cast<const char*>(nl) - s_.data()) : s_.size();
}

uint32_t Lexer::count_column(size_t off) {
  // Columns count code points: the bytes that do not continue one.
  if (column_off_ < line_start_ || column_off_ > off) column_off_ = line_start_, column_ = 1;
  for (; column_off_ < off; ++column_off_)
    if ((static_cast<unsigned char>(s_[column_off_]) & 0xC0) != 0x80) ++column_;
  return column_;
}

ErrorOr<TokenStream> Lexer::run() {
  restart_lines();
  for (size_t i = 0; i < s_.size();) {
    if (i + 8 <= s_.size() && !(load8(s_.data() + i) & kHighBits)) {
      i += 8;
      continue;
    }
    if (static_cast<unsigned char>(s_[i]) < 0x80) {
      ++i;
      continue;
    }
    ascii_ = false;
    uint32_t cp;
    size_t len = decode_utf8(s_, i, &cp);
    if (len == 0) {
      fail("invalid UTF-8 in source", i);
      return std::move(*error_);
    }
    i += len;
  }
  stack_.push_back(Frame{'\0', Delimiter::None, 0, 0, Span{}, Span{}, 0});
  trees_.reserve(256);
  while (step()) {
  }
  if (error_) return std::move(*error_);
  if (stack_.size() > 1) {
    Span from, to;
    locate(stack_.back().offset, &from.line, &from.column);
    locate(s_.size(), &to.line, &to.column);
    return Diagnostic("this file contains an unclosed delimiter", from, to);
  }
  return std::move(root_);
}

TokenStream Lexer::take_stream(size_t first) {
  TokenStream out;
  out.reserve(trees_.size() - first);
  for (TokenTree *t = trees_.data() + first, *end = trees_.data() + trees_.size(); t != end; ++t)
    out.push(std::move(*t));
  trees_.erase(trees_.begin() + static_cast<std::ptrdiff_t>(first), trees_.end());
  return out;
}

bool Lexer::step() {
  const size_t n = s_.size();
  while (pos_ < n) {
    unsigned char c = static_cast<unsigned char>(s_[pos_]);
    if (chars::is_space(c)) {
      ++pos_;
      // Indentation: eight spaces at a time.
      if (c == '\n')
        while (pos_ + 8 <= n && load8(s_.data() + pos_) == 0x2020202020202020u) pos_ += 8;
      continue;
    }
    if (c >= 0x80) {
      size_t len;
      if (is_unicode_whitespace(cp_at(pos_, &len))) {
        pos_ += len;
        continue;
      }
    }
    break;
  }
  if (pos_ >= n) return false;
  const size_t start = pos_;
  const char c = s_[pos_];
  switch (c) {
    case '/':
      if (ch(pos_ + 1) == '/') return line_comment();
      if (ch(pos_ + 1) == '*') return block_comment();
      return punct();
    case '(':
    case '[':
    case '{':
      return open(c);
    case ')':
    case ']':
    case '}':
      return close(c);
    case '"':
      return quoted(start, 0, EscapeMode::Str);
    case '\'':
      return quote_or_lifetime();
    case 'r':
      if (ch(pos_ + 1) == '#' && ident_start_at(pos_ + 2)) return raw_ident();
      if (ch(pos_ + 1) == '#' || ch(pos_ + 1) == '"') return raw_string(start, 1, EscapeMode::Str);
      return ident();
    case 'b':
      if (ch(pos_ + 1) == '\'') return char_literal(start, 1, EscapeMode::Byte);
      if (ch(pos_ + 1) == '"') return quoted(start, 1, EscapeMode::ByteStr);
      if (ch(pos_ + 1) == 'r' && (ch(pos_ + 2) == '"' || ch(pos_ + 2) == '#')) {
        return raw_string(start, 2, EscapeMode::ByteStr);
      }
      return ident();
    case 'c':
      if (ch(pos_ + 1) == '"') return quoted(start, 1, EscapeMode::CStr);
      if (ch(pos_ + 1) == 'r' && (ch(pos_ + 2) == '"' || ch(pos_ + 2) == '#')) {
        return raw_string(start, 2, EscapeMode::CStr);
      }
      return ident();
    default:
      break;
  }
  if (is_digit(static_cast<unsigned char>(c))) return number();
  if (is_punct_char(static_cast<unsigned char>(c))) return punct();
  if (ident_start_at(pos_)) return ident();
  size_t len;
  return fail("unknown start of token: " + describe_char(cp_at(pos_, &len)), pos_);
}

bool Lexer::line_comment() {
  const size_t start = pos_;
  bool inner = ch(start + 2) == '!';
  bool outer = ch(start + 2) == '/' && ch(start + 3) != '/';
  size_t end = s_.find('\n', start + 2);
  if (end == std::string_view::npos) end = s_.size();
  if (inner || outer) {
    std::string_view content = s_.substr(start + 3, end - (start + 3));
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    emit_doc(inner, content, start);
  }
  pos_ = end;
  return true;
}

bool Lexer::block_comment() {
  const size_t start = pos_;
  bool inner = ch(start + 2) == '!';
  bool outer = ch(start + 2) == '*' && ch(start + 3) != '*' && ch(start + 3) != '/';
  size_t depth = 1;
  size_t i = start + 2;
  while (depth > 0) {
    i = s_.find_first_of("*/", i);
    if (i == std::string_view::npos) {
      return fail(inner || outer ? "unterminated block doc-comment" : "unterminated block comment",
                  start);
    }
    if (s_[i] == '/' && ch(i + 1) == '*') {
      ++depth;
      i += 2;
    } else if (s_[i] == '*' && ch(i + 1) == '/') {
      --depth;
      i += 2;
    } else {
      ++i;
    }
  }
  if (inner || outer) emit_doc(inner, s_.substr(start + 3, i - 2 - (start + 3)), start);
  pos_ = i;
  return true;
}

void Lexer::emit_doc(bool inner, std::string_view content, size_t off) {
  // Every token of the desugared attribute points at the comment.
  uint32_t line = 0, column = 0;
  if (!opt_.span) locate(off, &line, &column);
  auto at = [&](Span s) { return opt_.span ? *opt_.span : Span{s.id, line, column}; };
  uint32_t t = take_tree();
  push(TokenTree::punct('#', inner ? Spacing::Joint : Spacing::Alone, at(Span::of_tree(t))), t);
  if (inner) {
    t = take_tree();
    push(TokenTree::punct('!', Spacing::Alone, at(Span::of_tree(t))), t);
  }
  const uint32_t g = take_tree();
  TokenStream body;
  body.reserve(3);
  auto add = [&](TokenKind kind, std::string_view text) {
    uint32_t k = take_tree();
    // Inside the brackets a call-site span carries no line and column.
    Span inside = at(Span::of_tree(k));
    if (inside.is_call_site()) inside = Span{};
    const TokenTree* shared = kind == TokenKind::Punct ? nullptr : texts_.find(kind, text, inside);
    if (shared) {
      body.push(*shared);
    } else if (kind == TokenKind::Punct) {
      body.push(TokenTree::punct(text[0], Spacing::Alone, inside));
    } else {
      body.push(kind == TokenKind::Ident ? TokenTree::ident(text, inside)
                                         : TokenTree::literal(text, inside));
    }
    TokenTree& tree = body[body.size() - 1];
    tree.set_span(inside);
    if (opt_.origins) tree.set_origin(k);
  };
  add(TokenKind::Ident, "doc");
  add(TokenKind::Punct, "=");
  doc_literal(content, doc_);
  add(TokenKind::Literal, doc_);
  push(TokenTree::group(Delimiter::Bracket, std::move(body), at(Span::of_tree(g)),
                        at(Span::open_of(g)), at(Span::close_of(g))),
       g);
}

bool Lexer::ident() {
  const size_t start = pos_;
  const size_t end = eat_ident(start);
  uint32_t t = take_tree();
  push_text(TokenKind::Ident, s_.substr(start, end - start), span(Span::of_tree(t), start), t);
  pos_ = end;
  return true;
}

bool Lexer::raw_ident() {
  const size_t start = pos_;
  const size_t end = eat_ident(start + 2);
  std::string_view name = s_.substr(start + 2, end - start - 2);
  if (name == "_" || name == "self" || name == "super" || name == "Self" || name == "crate") {
    return fail("`" + std::string(name) + "` cannot be a raw identifier", start);
  }
  uint32_t t = take_tree();
  push_text(TokenKind::Ident, s_.substr(start, end - start), span(Span::of_tree(t), start), t);
  pos_ = end;
  return true;
}

bool Lexer::punct() {
  const size_t start = pos_;
  Spacing spacing = punct_starts_at(start + 1) ? Spacing::Joint : Spacing::Alone;
  uint32_t t = take_tree();
  push(TokenTree::punct(s_[start], spacing, span(Span::of_tree(t), start)), t);
  pos_ = start + 1;
  return true;
}

bool Lexer::open(char c) {
  if (stack_.size() > kMaxDepth) {
    return fail("delimiters nested too deeply (more than " + std::to_string(kMaxDepth) + " levels)",
                pos_);
  }
  uint32_t t = take_tree();
  Frame f;
  f.close = c == '(' ? ')' : c == '[' ? ']' : '}';
  f.delimiter = c == '('   ? Delimiter::Parenthesis
                : c == '[' ? Delimiter::Bracket
                           : Delimiter::Brace;
  f.tree = t;
  f.offset = pos_;
  f.span = span(Span::of_tree(t), pos_);
  f.open = f.span;
  f.first = trees_.size();
  if (!opt_.span) f.open.id = Span::open_of(t).id;
  stack_.push_back(std::move(f));
  ++pos_;
  return true;
}

bool Lexer::close(char c) {
  if (stack_.size() == 1)
    return fail(std::string("unexpected closing delimiter: `") + c + "`", pos_);
  if (stack_.back().close != c) {
    return fail(std::string("mismatched closing delimiter: `") + c + "`", pos_);
  }
  Frame f = std::move(stack_.back());
  stack_.pop_back();
  Span close_span = span(Span::close_of(f.tree), pos_);
  push(TokenTree::group(f.delimiter, take_stream(f.first), f.span, f.open, close_span), f.tree);
  ++pos_;
  return true;
}

bool Lexer::quoted(size_t start, size_t prefix, EscapeMode mode) {
  const size_t body = start + prefix + 1;
  size_t i = body;
  for (;;) {
    i = s_.find_first_of("\"\\", i);
    if (i == std::string_view::npos) {
      return fail(mode == EscapeMode::ByteStr ? "unterminated double quote byte string"
                  : mode == EscapeMode::CStr  ? "unterminated C string"
                                              : "unterminated double quote string",
                  start);
    }
    if (s_[i] == '"') break;
    i += 2;  // an escape: the next byte can't close the string
  }
  literal_detail::EscapeError err;
  if (!literal_detail::unescape(s_.substr(body, i - body), mode, nullptr, &err)) {
    return fail(err.message, body + err.offset);
  }
  emit_literal(start, eat_suffix(i + 1));
  return true;
}

bool Lexer::raw_string(size_t start, size_t prefix, EscapeMode mode) {
  size_t i = start + prefix;
  size_t hashes = 0;
  while (ch(i) == '#') ++hashes, ++i;
  if (hashes > 255) {
    return fail("too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols",
                start);
  }
  if (ch(i) != '"') {
    if (i >= s_.size()) return fail("unterminated raw string", start);
    size_t len;
    return fail("found invalid character; only `#` is allowed in raw string delimitation: " +
                    describe_char(cp_at(i, &len)),
                i);
  }
  const size_t body = i + 1;
  size_t q = body;
  for (;;) {
    q = s_.find('"', q);
    if (q == std::string_view::npos) return fail("unterminated raw string", start);
    size_t k = 0;
    while (k < hashes && ch(q + 1 + k) == '#') ++k;
    if (k == hashes) break;
    ++q;
  }
  literal_detail::EscapeError err;
  if (!literal_detail::check_raw(s_.substr(body, q - body), mode, nullptr, &err)) {
    return fail(err.message, body + err.offset);
  }
  emit_literal(start, eat_suffix(q + 1 + hashes));
  return true;
}

bool Lexer::quote_or_lifetime() {
  const size_t start = pos_;
  const size_t p = start + 1;
  size_t len1, len2;
  uint32_t first = cp_at(p, &len1);
  if (first == kEof) return fail("unterminated character literal", start);
  uint32_t second = cp_at(p + len1, &len2);
  // As the compiler decides: `'a'` is a char, `'a` a lifetime, `'ab'` a (bad) char literal.
  bool can_be_lifetime = second != '\'' && (is_ident_start(first) || is_digit(first));
  if (!can_be_lifetime) return char_literal(start, 0, EscapeMode::Char);
  size_t name = p;
  size_t end;
  if (first == 'r' && second == '#' && ident_start_at(p + 2)) {
    end = eat_ident(p + 2);  // raw lifetime `'r#a`
    std::string_view raw = s_.substr(p + 2, end - p - 2);
    if (raw == "_" || raw == "self" || raw == "super" || raw == "Self" || raw == "crate")
      return fail("`" + std::string(raw) + "` cannot be a raw lifetime", start);
  } else {
    end = eat_ident(p + len1);
    if (ch(end) == '\'') return char_literal(start, 0, EscapeMode::Char);
    if (is_digit(first)) return fail("lifetimes cannot start with a number", start);
  }
  uint32_t t = take_tree();
  push(TokenTree::punct('\'', Spacing::Joint, span(Span::of_tree(t), start)), t);
  t = take_tree();
  push_text(TokenKind::Ident, s_.substr(name, end - name), span(Span::of_tree(t), name), t);
  pos_ = end;
  return true;
}

bool Lexer::char_literal(size_t start, size_t prefix, EscapeMode mode) {
  const size_t body = start + prefix + 1;
  const size_t n = s_.size();
  size_t i = body;
  bool terminated = false;
  size_t len1;
  uint32_t first = cp_at(i, &len1);
  if (first != kEof && first != '\\' && ch(i + len1) == '\'') {
    i += len1;
    terminated = true;
  } else {
    // The compiler's recovery rules: stop at a newline or a `/` rather than run on.
    while (i < n) {
      int c = ch(i);
      if (c == '\'') {
        terminated = true;
        break;
      }
      if (c == '/' || (c == '\n' && ch(i + 1) != '\'')) break;
      i += c == '\\' ? 2 : 1;
    }
  }
  if (!terminated || i >= n) {
    return fail(
        mode == EscapeMode::Byte ? "unterminated byte constant" : "unterminated character literal",
        start);
  }
  if (i == body) {
    return fail(mode == EscapeMode::Byte ? "empty byte literal" : "empty character literal", start);
  }
  literal_detail::EscapeError err;
  if (!literal_detail::unescape(s_.substr(body, i - body), mode, nullptr, &err)) {
    return fail(err.message, body + err.offset);
  }
  emit_literal(start, eat_suffix(i + 1));
  return true;
}

bool Lexer::number() {
  const size_t start = pos_;
  size_t i = start + 1;
  unsigned base = 10;
  auto eat_digits = [&](bool hex) {
    bool any = false;
    for (int c = ch(i);; c = ch(++i)) {
      if (is_digit(static_cast<uint32_t>(c)) ||
          (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))) {
        any = true;
      } else if (c != '_') {
        return any;
      }
    }
  };
  bool may_be_float = true;
  if (s_[start] == '0') {
    int c = ch(i);
    if (c == 'b' || c == 'o' || c == 'x') {
      base = c == 'b' ? 2 : c == 'o' ? 8 : 16;
      ++i;
      if (!eat_digits(base == 16)) return fail("no valid digits found for number", start);
    } else if (is_digit(static_cast<uint32_t>(c)) || c == '_') {
      eat_digits(false);
    } else if (c != '.' && c != 'e' && c != 'E') {
      may_be_float = false;  // just `0`
    }
  } else {
    eat_digits(false);
  }
  const size_t digits_end = i;
  bool is_float = false;
  size_t exponent = std::string_view::npos;
  bool empty_exponent = false;
  auto eat_exponent = [&] {
    exponent = i++;
    if (ch(i) == '+' || ch(i) == '-') ++i;
    empty_exponent = !eat_digits(false);
  };
  if (may_be_float) {
    int c = ch(i);
    // `1..2` and `1.foo()` keep the `.` out of the number.
    if (c == '.' && ch(i + 1) != '.' && !ident_start_at(i + 1)) {
      is_float = true;
      ++i;
      if (is_digit(static_cast<uint32_t>(ch(i)))) {
        eat_digits(false);
        if (ch(i) == 'e' || ch(i) == 'E') eat_exponent();
      }
    } else if (c == 'e' || c == 'E') {
      is_float = true;
      eat_exponent();
    }
  }
  if (empty_exponent) return fail("expected at least one digit in exponent", exponent);
  if (is_float && base != 10) {
    return fail(base == 16  ? "hexadecimal float literal is not supported"
                : base == 8 ? "octal float literal is not supported"
                            : "binary float literal is not supported",
                start);
  }
  if (base == 2 || base == 8) {
    for (size_t k = start + 2; k < digits_end; ++k) {
      if (s_[k] != '_' && static_cast<unsigned>(s_[k] - '0') >= base) {
        return fail("invalid digit for a base " + std::to_string(base) + " literal", k);
      }
    }
  }
  emit_literal(start, eat_suffix(i));
  return true;
}

}  // namespace

ErrorOr<TokenStream> lex(std::string_view source, LexOptions options) {
  return Lexer(source, options).run();
}

}  // namespace qv
