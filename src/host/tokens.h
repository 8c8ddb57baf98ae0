// The token model the engine works on: a C++ mirror of the compiler's token trees.
//
// Copies are cheap: a token's text and a group's contents are shared, immutable, between every
// copy of it, so that a copy costs a pointer and an atomic count, and allocates nothing.
// A tree that came from the compiler remembers which input tree it is (`origin`), so an
// unchanged tree can be handed back by reference and keep its exact spans and hygiene.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// The engine is built at -Og for cargo's dev profile, which inlines only what is smaller than
// the call: the few operations on a tree that every walk and copy does are inlined by force.
#if defined(__GNUC__)
#define QV_INLINE __attribute__((always_inline)) inline
#else
#define QV_INLINE inline
#endif

namespace qv {

// A source location. `id` indexes the bridge's span table: 0 is the call site, and input tree
// `t` owns three ids, its span, a group's opening delimiter and its closing delimiter (made
// only by the helpers below; host/bridge.rs reads them back the same way). The lexer numbers
// its trees the same way and also records where each token stands in the text (1-based line
// and column), so tests can say where a token points.
struct Span {
  uint32_t id = 0;
  uint32_t line = 0;    // 0 when the position is unknown (compiler spans, the call site)
  uint32_t column = 0;  // 1-based, like the compiler's diagnostics

  static Span call_site() { return Span{}; }
  QV_INLINE static Span of_tree(uint32_t tree) { return Span{1 + 3 * tree, 0, 0}; }
  QV_INLINE static Span open_of(uint32_t tree) { return Span{2 + 3 * tree, 0, 0}; }
  QV_INLINE static Span close_of(uint32_t tree) { return Span{3 + 3 * tree, 0, 0}; }
  bool is_call_site() const { return id == 0; }
  // The tree whose span, or delimiter's span, this is (not for the call site).
  uint32_t tree() const { return (id - 1) / 3; }
  friend bool operator==(const Span& a, const Span& b) { return a.id == b.id; }
  friend bool operator!=(const Span& a, const Span& b) { return a.id != b.id; }
};

enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : uint8_t { Alone, Joint };
enum class TokenKind : uint8_t { Group, Ident, Punct, Literal };

inline constexpr uint32_t kNoOrigin = UINT32_MAX;

class TokenTree;

// An ordered sequence of token trees with value semantics. Its storage is its own rather than
// a std::vector's: built at -Og, the vector's layers of helpers cost more than the trees'
// copies themselves on every push, append and copy.
class TokenStream {
 public:
  TokenStream() = default;
  TokenStream(std::initializer_list<TokenTree> trees);
  TokenStream(const TokenStream& other);
  TokenStream(TokenStream&& other) noexcept
      : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  TokenStream& operator=(const TokenStream& other);
  TokenStream& operator=(TokenStream&& other) noexcept;
  ~TokenStream();

  // Two overloads rather than one by value: a tree pushed costs one copy or one move, not a
  // move and a destruction more.
  void push(const TokenTree& tree);
  void push(TokenTree&& tree);
  void append(const TokenStream& other);
  void append(TokenStream&& other);

  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  const TokenTree& operator[](size_t i) const;
  TokenTree& operator[](size_t i);
  const TokenTree* begin() const { return data_; }
  const TokenTree* end() const;
  TokenTree* begin() { return data_; }
  TokenTree* end();
  void reserve(size_t n) {
    if (n > capacity_) grow_to(n);
  }
  size_t capacity() const { return capacity_; }

  // A copy in which every tree, groups and their contents included, carries `span`.
  TokenStream with_span(Span span) const;

  // Text as the compiler would print it; spacing follows `Spacing` and delimiters.
  std::string to_string() const;

  // Same kinds, texts, delimiters and punctuation spacing; spans and origins are ignored.
  // Like every walk over trees here, it keeps its own stack: nesting depth costs no recursion.
  friend bool operator==(const TokenStream& a, const TokenStream& b);
  friend bool operator!=(const TokenStream& a, const TokenStream& b) { return !(a == b); }

 private:
  // Room for at least `n` trees, `size_` of them moved there.
  void grow_to(size_t n);
  // Room for `more` trees beyond `size_`, doubling so that pushes stay amortised constant.
  void make_room(size_t more);
  // push() when the storage is full: a call, where inlined into every push it was most of the
  // code of the functions that build streams.
  void push_growing(const TokenTree& tree);
  void push_growing(TokenTree&& tree);
  void clear();
  // Storage for at least `n` trees (`capacity` of them), and its return (never null); small
  // ones are kept for reuse like the trees' blocks (token_blocks.cpp).
  static TokenTree* allocate_trees(uint32_t n, uint32_t& capacity);
  static void free_trees(TokenTree* data, uint32_t capacity);

  TokenTree* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

class TokenTree {
 public:
  TokenTree() = default;
  // Copies share the text or the group body: a pointer and, for a block that is not immortal,
  // an atomic count.
  QV_INLINE TokenTree(const TokenTree& other) : TokenTree(other, Unshared{}) { retain(shared_); }
  QV_INLINE TokenTree(TokenTree&& other) noexcept : TokenTree(other, Unshared{}) {
    other.shared_ = nullptr;
  }
  // `other` may lie inside what this tree frees (`t = t.stream()[0]`): it is read first.
  QV_INLINE TokenTree& operator=(const TokenTree& other) {
    TokenTree copy(other);
    release();
    take(copy);
    return *this;
  }
  QV_INLINE TokenTree& operator=(TokenTree&& other) noexcept {
    if (this != &other) {
      TokenTree moved(other, Unshared{});
      other.shared_ = nullptr;
      release();
      take(moved);
    }
    return *this;
  }
  // Frees nested groups without recursion, so that no nesting depth can overflow the stack.
  QV_INLINE ~TokenTree() { release(); }

  // `text` beginning with "r#" makes a raw identifier; the stored text keeps the prefix.
  static TokenTree ident(std::string_view text, Span span = Span::call_site());
  static TokenTree punct(char ch, Spacing spacing = Spacing::Alone, Span span = Span::call_site());
  // `text` is the literal's source text, e.g. `"a\n"`, `0x1F_u8`, `'c'`, `r#"x"#`.
  static TokenTree literal(std::string_view text, Span span = Span::call_site());
  // A string literal whose value is `value`, escaped as the compiler expects.
  static TokenTree string_literal(std::string_view value, Span span = Span::call_site());
  static TokenTree group(Delimiter delimiter, TokenStream stream, Span span = Span::call_site());
  static TokenTree group(Delimiter delimiter, TokenStream stream, Span span, Span open, Span close);

  TokenKind kind() const { return f_.kind; }
  bool is_group() const { return f_.kind == TokenKind::Group; }
  bool is_ident() const { return f_.kind == TokenKind::Ident; }
  bool is_punct() const { return f_.kind == TokenKind::Punct; }
  bool is_literal() const { return f_.kind == TokenKind::Literal; }

  // Ident: its text with any `r#`; Punct: its one character; Literal: its source text;
  // Group: empty.
  QV_INLINE const std::string& text() const {
    return shared_ && f_.kind != TokenKind::Group ? static_cast<const Text*>(shared_)->text
                                                  : empty_text();
  }
  bool is_raw() const {
    if (f_.kind != TokenKind::Ident) return false;
    const std::string& t = text();
    return t.size() > 2 && t[0] == 'r' && t[1] == '#';
  }
  // A punct's character; '\0' for other kinds.
  char punct_char() const { return f_.punct; }
  Spacing spacing() const { return f_.spacing; }
  bool is_punct(char c) const { return f_.kind == TokenKind::Punct && f_.punct == c; }
  // An identifier whose text the compiler takes as one (see valid_ident_text).
  QV_INLINE bool is_valid_ident() const {
    return f_.kind == TokenKind::Ident && static_cast<const Text*>(shared_)->ident;
  }
  QV_INLINE bool is_ident(std::string_view t) const {
    if (f_.kind != TokenKind::Ident) return false;
    const std::string& s = text();
    return s.size() == t.size() && std::memcmp(s.data(), t.data(), t.size()) == 0;
  }

  Delimiter delimiter() const { return f_.delimiter; }
  bool is_group(Delimiter d) const { return f_.kind == TokenKind::Group && f_.delimiter == d; }
  // A group's contents; empty for other kinds.
  QV_INLINE const TokenStream& stream() const;
  Span open_span() const;
  Span close_span() const;

  Span span() const { return f_.span; }
  // Sets the span of this token (a group: its delimiters too, not its contents). A tree whose
  // span changes is no longer the input tree it came from.
  void set_span(Span span);
  // A copy whose every token, group contents included, carries `span`.
  TokenTree with_span(Span span) const;

  // The input tree this one is, or kNoOrigin for a tree the engine made.
  uint32_t origin() const { return f_.origin; }
  void set_origin(uint32_t origin) { f_.origin = origin; }
  // A new group whose contents are still exactly those of input group `contents_origin()`:
  // an input group whose span was changed. The compiler then gets its very contents back,
  // which keeps the grouping of `macro_rules` fragments inside them.
  uint32_t contents_origin() const { return f_.contents_origin; }

  std::string to_string() const;

  // Frees every block and stream storage this thread keeps for reuse (token_blocks.cpp).
  static void give_back_kept();

  // Equality by kind and text (and delimiter and contents for groups); spans are ignored.
  friend bool operator==(const TokenTree& a, const TokenTree& b);
  friend bool operator!=(const TokenTree& a, const TokenTree& b) { return !(a == b); }

 private:
  // What a tree shares with its copies, never changed once shared: a text or a group body.
  // `refs` counts the trees holding it; 0 marks a block that lives as long as the process
  // (punctuation), which copies leave alone, so that no thread ever writes to it.
  struct Shared {
    explicit Shared(uint32_t refs) : refs(refs) {}
    mutable std::atomic<uint32_t> refs;
  };
  struct Text : Shared {
    Text(uint32_t refs, std::string_view text, bool ident)
        : Shared(refs), ident(ident), text(text) {}
    // Whether `text` is an identifier the compiler takes: checked once, when an identifier
    // token is made, rather than each time the token is handed to the compiler.
    bool ident;
    std::string text;  // changed only while no tree holds the block, for its reuse
  };
  struct GroupBody : Shared {
    GroupBody(TokenStream stream, Span open, Span close, const GroupBody* shared)
        : Shared(1), stream(std::move(stream)), open(open), close(close), shared(shared) {}
    TokenStream stream;
    Span open;
    Span close;
    // Set when only the delimiters' spans differ from another body: its contents are those of
    // `shared` (this `stream` stays empty, and this body holds `shared`), so that a respanned
    // group never copies them.
    const GroupBody* shared;
    QV_INLINE const TokenStream& contents() const { return shared ? shared->stream : stream; }
  };
  struct Stocks;
  // Blocks are made and freed in token_blocks.cpp, which keeps freed ones for reuse.
  static const Text* make_text(std::string_view text, bool ident);
  static const GroupBody* make_body(TokenStream stream, Span open, Span close,
                                    const GroupBody* shared);
  static void free_text(const Text* text);
  static void free_bodies(GroupBody* body);
  // A stream moves its trees to new storage by copying their fields and forgetting the old
  // ones, undestroyed: the holds pass to the new trees without touching a count.
  friend class TokenStream;
  struct Unshared {};

  // Copies every field, the pointer without its count.
  QV_INLINE TokenTree(const TokenTree& other, Unshared) : shared_(other.shared_), f_(other.f_) {}
  // Takes over `other`'s fields and its hold, leaving it empty.
  QV_INLINE void take(TokenTree& other) {
    shared_ = other.shared_;
    f_ = other.f_;
    other.shared_ = nullptr;
  }
  QV_INLINE static void retain(const Shared* s) {
    if (s && s->refs.load(std::memory_order_relaxed) != 0)
      s->refs.fetch_add(1, std::memory_order_relaxed);
  }
  // Drops this tree's hold on its block and frees the block if it was the last.
  QV_INLINE void release() {
    if (shared_ && last_hold(shared_)) free_shared();
  }
  QV_INLINE static bool last_hold(const Shared* s) {
    return s->refs.load(std::memory_order_relaxed) != 0 &&
           s->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
  }
  void free_shared();
  static const std::string& empty_text();
  static const TokenStream& empty_stream();
  const GroupBody* body() const;

  // 32 bytes: a stream moves its trees on every growth. The fields besides the block are
  // one plain struct, so that a copy moves them as a few words.
  struct Fields {
    Span span;
    uint32_t origin = kNoOrigin;
    uint32_t contents_origin = kNoOrigin;
    TokenKind kind = TokenKind::Punct;
    Spacing spacing = Spacing::Alone;
    Delimiter delimiter = Delimiter::None;
    char punct = '\0';
  };
  const Shared* shared_ = nullptr;  // Text for idents, literals and puncts; GroupBody for groups
  Fields f_;
};

QV_INLINE const TokenStream& TokenTree::stream() const {
  return f_.kind == TokenKind::Group && shared_ ? static_cast<const GroupBody*>(shared_)->contents()
                                                : empty_stream();
}

QV_INLINE const TokenTree& TokenStream::operator[](size_t i) const {
  return data_[i];
}
QV_INLINE TokenTree& TokenStream::operator[](size_t i) {
  return data_[i];
}
QV_INLINE const TokenTree* TokenStream::end() const {
  return data_ + size_;
}
QV_INLINE TokenTree* TokenStream::end() {
  return data_ + size_;
}

QV_INLINE void TokenStream::push(const TokenTree& tree) {
  if (size_ == capacity_) return push_growing(tree);
  new (data_ + size_++) TokenTree(tree);
}

QV_INLINE void TokenStream::push(TokenTree&& tree) {
  if (size_ == capacity_) return push_growing(std::move(tree));
  new (data_ + size_++) TokenTree(std::move(tree));
}

// Whether the compiler takes `text` as one identifier (a raw one with its `r#`, or `$crate`).
// Bytes from 0x80 are taken as they come: only valid UTF-8 reaches the engine.
bool valid_ident_text(std::string_view text);

// The text of a Rust string literal (quotes included) whose value is `value`.
std::string escape_string_literal(std::string_view value);

}  // namespace qv
