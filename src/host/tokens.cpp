/*
 * Builds, copies, grows, respans, prints and compares streams of token trees, and checks or
 * escapes the text that goes into them. A stream is raw storage in which trees are constructed in
 * place and destroyed one by one. The factories point a blank tree at a counted block from
 * make_text or make_body, except for puncts, which share one uncounted table. Since copies share
 * these blocks, set_span gives a group a new body and leaves the old one as it was. Walks over
 * nested groups keep a vector of frames, and advance a frame's index before they descend.
 */
#include "host/tokens.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "host/char_class.h"

namespace qv {

// ---- TokenStream ----

TokenStream::TokenStream(std::initializer_list<TokenTree> trees) {
  reserve(trees.size());
  for (const TokenTree& t : trees) new (data_ + size_++) TokenTree(t);
}

TokenStream::TokenStream(const TokenStream& other) {
  // An empty `other` allocates nothing: data_ stays null.
  reserve(other.size_);
  for (uint32_t i = 0; i < other.size_; ++i) new (data_ + i) TokenTree(other.data_[i]);
  size_ = other.size_;
}

TokenStream& TokenStream::operator=(const TokenStream& other) {
  if (this != &other) {
    // The copy is complete before this stream gives up anything, so a failed allocation leaves it
    // as it was, and `other` may even lie inside one of our own groups.
    TokenStream copy(other);
    *this = std::move(copy);
  }
  return *this;
}

TokenStream& TokenStream::operator=(TokenStream&& other) noexcept {
  if (this != &other) {
    if (data_) {
      // free_trees takes raw memory and runs no destructor, so the trees must go first.
      clear();
      free_trees(data_, capacity_);
    }
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  return *this;
}

TokenStream::~TokenStream() {
  if (!data_) return;
  clear();
  free_trees(data_, capacity_);
}

void TokenStream::clear() {
  for (TokenTree& t : *this) t.~TokenTree();
  size_ = 0;
}

void TokenStream::grow_to(size_t n) {
  if (n > UINT32_MAX) throw std::length_error("TokenStream: too many trees");
  uint32_t capacity;
  // Allocated before any field changes, so that a throw leaves the stream intact. The capacity may
  // be rounded up: a call for 5 trees gets room for 8.
  TokenTree* data = allocate_trees(static_cast<uint32_t>(n), capacity);
  for (uint32_t i = 0; i < size_; ++i) new (data + i) TokenTree(data_[i], TokenTree::Unshared{});
  // The old trees are not destroyed: their holds belong to the new ones, and a destructor would
  // drop each a second time.
  if (data_) free_trees(data_, capacity_);
  data_ = data;
  capacity_ = capacity;
}

void TokenStream::push_growing(const TokenTree& tree) {
  TokenTree copy = tree;  // `tree` may be one of ours, which growing moves
  grow_to(std::max<size_t>(2 * size_t{capacity_}, 4));
  new (data_ + size_) TokenTree(std::move(copy));
  ++size_;
}

void TokenStream::push_growing(TokenTree&& tree) {
  TokenTree moved = std::move(tree);
  // `tree` was moved out first because it may lie in the storage that grow_to gives back.
  grow_to(std::max<size_t>(2 * size_t{capacity_}, 4));
  new (data_ + size_) TokenTree(std::move(moved));
  ++size_;
}

void TokenStream::make_room(size_t more) {
  size_t needed = size_ + more;
  // With 5 trees in room for 8, 10 more need 15 and get 16, twice the old room; 20 more need 25,
  // which allocate_trees rounds up to 32.
  if (needed > capacity_) grow_to(std::max<size_t>({needed, 2 * size_t{capacity_}, 4}));
}

void TokenStream::append(const TokenStream& other) {
  const uint32_t n = other.size_;  // `other` may be this very stream
  make_room(n);
  TokenTree* out = data_ + size_;
  // other.data_ is read after make_room, so a stream appended to itself is read from its new
  // storage, below `out`.
  for (uint32_t i = 0; i < n; ++i) new (out + i) TokenTree(other.data_[i]);
  size_ += n;
}

void TokenStream::append(TokenStream&& other) {
  if (empty()) {
    *this = std::move(other);
    return;
  }
  // Passing the holds on here would leave two trees for each one, so the trees are copied and
  // counted instead.
  if (this == &other) {
    append(static_cast<const TokenStream&>(other));
    return;
  }
  make_room(other.size_);
  TokenTree* out = data_ + size_;
  for (uint32_t i = 0; i < other.size_; ++i)
    new (out + i) TokenTree(other.data_[i], TokenTree::Unshared{});
  size_ += other.size_;
  other.size_ = 0;  // its trees' holds are ours now
}

TokenStream TokenStream::with_span(Span span) const {
  // Post-order with an explicit stack: a group is made once its contents are.
  struct Frame {
    const TokenStream* source;
    size_t next;
    TokenStream out;
    Delimiter delimiter;
  };
  // For `a (b)`, the root frame takes `a`, a second frame takes `b`, and when that one runs out
  // its output becomes a group pushed to the root's.
  std::vector<Frame> stack;
  stack.push_back(Frame{this, 0, {}, Delimiter::None});
  stack.back().out.reserve(size());
  for (;;) {
    Frame& f = stack.back();
    if (f.next == f.source->size()) {
      if (stack.size() == 1) return std::move(f.out);
      // Made before pop_back, which destroys the frame that `f` refers to.
      TokenTree g = TokenTree::group(f.delimiter, std::move(f.out), span);
      stack.pop_back();
      stack.back().out.push(std::move(g));
      continue;
    }
    const TokenTree& t = (*f.source)[f.next++];
    if (t.is_group()) {
      Delimiter d = t.delimiter();
      const TokenStream* inner = &t.stream();
      // push_back can move the frames, so `f` must not be used after it.
      stack.push_back(Frame{inner, 0, {}, d});
      stack.back().out.reserve(inner->size());
    } else {
      TokenTree copy = t;
      copy.set_span(span);
      f.out.push(std::move(copy));
    }
  }
}

namespace {

void print_stream(const TokenStream& root, std::string& out) {
  // Indexed by the values of Delimiter, so the order must follow the enum; a None group prints no
  // delimiters.
  static const char* const kOpen[] = {"(", "{", "[", ""};
  static const char* const kClose[] = {")", "}", "]", ""};
  struct Frame {
    const TokenStream* stream;
    size_t next;
  };
  // The tokens of `f(a, b)` come out as `f (a , b)`: a space follows each tree but the last of its
  // stream, and none follows an opening delimiter.
  std::vector<Frame> stack{Frame{&root, 0}};
  // After a tree: a space, unless it was the last of its stream or a joint punct.
  auto separate = [&out](const Frame& f, const TokenTree& t) {
    if (f.next < f.stream->size() && !(t.is_punct() && t.spacing() == Spacing::Joint)) out += ' ';
  };
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.stream->size()) {
      stack.pop_back();
      if (stack.empty()) break;
      const Frame& parent = stack.back();
      // The parent's index moved on before the descent, so the group just finished is at next - 1.
      const TokenTree& group = (*parent.stream)[parent.next - 1];
      out += kClose[static_cast<int>(group.delimiter())];
      separate(parent, group);
      continue;
    }
    const TokenTree& t = (*f.stream)[f.next++];
    if (t.is_group()) {
      out += kOpen[static_cast<int>(t.delimiter())];
      stack.push_back(Frame{&t.stream(), 0});
    } else {
      out += t.text();
      separate(f, t);
    }
  }
}

}  // namespace

std::string TokenStream::to_string() const {
  std::string out;
  print_stream(*this, out);
  return out;
}

bool operator==(const TokenStream& a, const TokenStream& b) {
  struct Frame {
    const TokenStream* a;
    const TokenStream* b;
    size_t next;
  };
  if (a.size() != b.size()) return false;
  // Both streams of a frame have the same size, checked before it is pushed, so the loop tests
  // only the end of `a`.
  std::vector<Frame> stack{Frame{&a, &b, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.a->size()) {
      stack.pop_back();
      continue;
    }
    const TokenTree& x = (*f.a)[f.next];
    const TokenTree& y = (*f.b)[f.next];
    // Advanced before the push_back below, which can move the frames and leave `f` dangling.
    ++f.next;
    if (x.kind() != y.kind()) return false;
    switch (x.kind()) {
      case TokenKind::Group: {
        if (x.delimiter() != y.delimiter()) return false;
        const TokenStream& xs = x.stream();
        const TokenStream& ys = y.stream();
        if (xs.size() != ys.size()) return false;
        // Copies share their contents: nothing to compare.
        if (&xs != &ys && !xs.empty()) stack.push_back(Frame{&xs, &ys, 0});
        break;
      }
      case TokenKind::Punct:
        if (x.punct_char() != y.punct_char() || x.spacing() != y.spacing()) return false;
        break;
      default:
        if (x.text() != y.text()) return false;
    }
  }
  return true;
}

// ---- TokenTree ----

const TokenTree::GroupBody* TokenTree::body() const {
  // The kind decides what shared_ points to, so it is checked before the cast. A group that was
  // moved from also gives null, which callers must test for.
  return f_.kind == TokenKind::Group ? static_cast<const GroupBody*>(shared_) : nullptr;
}

const std::string& TokenTree::empty_text() {
  // Never freed, so that references to it stay valid during static destruction.
  static const std::string* const kEmpty = new std::string();
  return *kEmpty;
}

TokenTree TokenTree::ident(std::string_view text, Span span) {
  TokenTree t;
  t.f_.kind = TokenKind::Ident;
  // An invalid text still makes a token; the answer is stored beside the text for is_valid_ident.
  t.shared_ = make_text(text, valid_ident_text(text));
  t.f_.span = span;
  return t;
}

TokenTree TokenTree::punct(char ch, Spacing spacing, Span span) {
  // One text per character, made once, never counted and never freed: trees that outlive
  // static destruction may still point here.
  static const Text* const kTexts = [] {
    auto* texts = static_cast<Text*>(::operator new(256 * sizeof(Text)));
    for (int c = 0; c < 256; ++c)
      new (texts + c) Text(0, std::string(1, static_cast<char>(c)), false);
    return texts;
  }();
  TokenTree t;
  t.f_.kind = TokenKind::Punct;
  // Without the cast, a character from 0x80 up would be a negative index where char is signed.
  t.shared_ = &kTexts[static_cast<unsigned char>(ch)];
  t.f_.punct = ch;
  t.f_.spacing = spacing;
  t.f_.span = span;
  return t;
}

TokenTree TokenTree::literal(std::string_view text, Span span) {
  TokenTree t;
  t.f_.kind = TokenKind::Literal;
  t.shared_ = make_text(text, false);
  t.f_.span = span;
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
  t.f_.kind = TokenKind::Group;
  t.f_.delimiter = delimiter;
  t.f_.span = span;
  t.shared_ = make_body(std::move(stream), open, close, nullptr);
  return t;
}

const TokenStream& TokenTree::empty_stream() {
  static const TokenStream* const kEmpty = new TokenStream();
  return *kEmpty;
}

Span TokenTree::open_span() const {
  const GroupBody* b = body();
  return b ? b->open : f_.span;
}
Span TokenTree::close_span() const {
  const GroupBody* b = body();
  return b ? b->close : f_.span;
}

void TokenTree::set_span(Span span) {
  const GroupBody* b = body();
  // Setting the span a tree already has keeps its origin. Spans compare by id alone, so a
  // different line or column with the same id changes nothing.
  if (span == f_.span && (!b || (b->open == span && b->close == span))) return;
  f_.span = span;
  // Must run before origin is cleared. If an earlier change already cleared it, contents_origin
  // keeps its value.
  if (b && f_.origin != kNoOrigin) f_.contents_origin = f_.origin;
  f_.origin = kNoOrigin;
  if (b) {
    // The new body holds the one with the contents; this tree's hold on `b` passes to it, or
    // is dropped when `b` itself only refers to them.
    const GroupBody* owner = b;
    // If `b` refers to a body A, the new body refers to A directly, so references stay one step
    // deep, as contents() and free_bodies need. A is retained before `b` is released, because
    // freeing `b` drops its hold on A and could free A too.
    if (b->shared) {
      owner = b->shared;
      retain(owner);
      release();
    }
    shared_ = make_body(TokenStream(), span, span, owner);
  }
}

TokenTree TokenTree::with_span(Span span) const {
  if (!is_group()) {
    TokenTree t = *this;
    t.set_span(span);
    return t;
  }
  TokenTree t;
  t.f_.kind = TokenKind::Group;
  t.f_.delimiter = f_.delimiter;
  t.f_.span = span;
  const GroupBody* b = body();
  // contents() reaches the trees through a respanned body as well. They are rebuilt with the new
  // span, so no contents_origin is recorded.
  t.shared_ = make_body(b ? b->contents().with_span(span) : TokenStream(), span, span, nullptr);
  return t;
}

std::string TokenTree::to_string() const {
  std::string out;
  // The one-tree stream shares this tree's block, so a group's contents are not copied.
  print_stream(TokenStream{*this}, out);
  return out;
}

bool operator==(const TokenTree& a, const TokenTree& b) {
  if (a.f_.kind != b.f_.kind) return false;
  switch (a.f_.kind) {
    case TokenKind::Group:
      return a.f_.delimiter == b.f_.delimiter && a.stream() == b.stream();
    case TokenKind::Punct:
      return a.f_.punct == b.f_.punct && a.f_.spacing == b.f_.spacing;
    default:
      // Identifiers keep their prefix here, so `r#x` and `x` differ.
      return a.text() == b.text();
  }
}

// ---- identifiers ----

bool valid_ident_text(std::string_view text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  if (n == 0) return false;
  // The compiler hands `$crate` to macros as one identifier and takes it back as one.
  if (p[0] == '$') return text == "$crate";
  if (n > 2 && p[0] == 'r' && p[1] == '#') {
    std::string_view v = text.substr(2);
    // These cannot be raw identifiers.
    if (v == "self" || v == "Self" || v == "super" || v == "crate" || v == "_") return false;
    // For `r#fn` the checks below see only `fn`.
    p += 2;
    n -= 2;
  }
  // Tables (char_class.h), not std::isalpha: a call per character, which also follows the
  // locale, cost more than the rest of the check.
  if (!chars::is_ident_start(p[0])) return false;
  // The first byte is already checked, so the increment comes before the test; a one-byte name
  // ends the loop at once.
  for (const unsigned char* end = p + n; ++p != end;)
    if (!chars::is_ident_continue(*p)) return false;
  return true;
}

// ---- literals ----

std::string escape_string_literal(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  // Read as unsigned, bytes from 0x80 up are not taken for control characters and pass through
  // unchanged, which keeps UTF-8 sequences whole.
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
