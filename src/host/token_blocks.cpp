// How the blocks that trees share (texts and group bodies), and the storage of streams, are
// made and freed.
//
// An expansion makes a text for nearly every identifier it lexes or decodes, a body and a
// stream for every group, and frees them all at its end: far more at once than malloc keeps
// at hand. So a thread keeps what it frees, up to a bound, for the next ones it makes. Its stocks
// are emptied when the thread ends; being trivially destructible, they stay usable (closed:
// nothing is kept any more) by whatever is freed after that, e.g. by static destructors. After
// a failed expansion (memory may have run out) the engine's entry empties them at once.
#include "host/thread_stock.h"
#include "host/tokens.h"

namespace qv {

namespace {

// Storage for the trees of a stream: a few sizes, in powers of two, are kept.
constexpr uint32_t kSmallestKeptStorage = 4;
constexpr size_t kKeptStorageSizes = 4;  // 4, 8, 16 and 32 trees

}  // namespace

struct TokenTree::Stocks : ThreadStock<TokenTree::Stocks> {
  // A kept text's string keeps its buffer; a long one is not worth keeping.
  static constexpr size_t kLongestKept = 32;

  // Per thread at most about 40 KB of blocks and 120 KB of storage.
  KeptBlocks<Text, 256> texts;
  KeptBlocks<GroupBody, 256> bodies;
  KeptBlocks<TokenTree, 64> storage[kKeptStorageSizes];

  void empty() {
    texts.clear([](Text* t) { delete t; });
    bodies.clear([](GroupBody* b) { delete b; });
    for (auto& trees : storage) trees.clear([](TokenTree* p) { ::operator delete(p); });
  }
  static thread_local Stocks local;
};

thread_local TokenTree::Stocks TokenTree::Stocks::local{};

void TokenTree::give_back_kept() {
  Stocks::here().empty();
}

const TokenTree::Text* TokenTree::make_text(std::string_view text, bool ident) {
  Text* t = Stocks::here().texts.take();
  if (!t) return new Text(1, text, ident);
  t->ident = ident;
  try {
    t->text.assign(text.data(), text.size());  // allocates only for a text longer than it held
  } catch (...) {
    delete t;
    throw;
  }
  t->refs.store(1, std::memory_order_relaxed);
  return t;
}

void TokenTree::free_text(const Text* text) {
  auto* t = const_cast<Text*>(text);
  Stocks& s = Stocks::here();
  if (t->text.capacity() > Stocks::kLongestKept || !s.open() || !s.texts.keep(t)) delete t;
}

const TokenTree::GroupBody* TokenTree::make_body(TokenStream stream, Span open, Span close,
                                                 const GroupBody* shared) {
  GroupBody* b = Stocks::here().bodies.take();
  if (!b) return new GroupBody(std::move(stream), open, close, shared);
  b->stream = std::move(stream);
  b->open = open;
  b->close = close;
  b->shared = shared;
  b->refs.store(1, std::memory_order_relaxed);
  return b;
}

void TokenTree::free_shared() {
  if (f_.kind == TokenKind::Group) {
    free_bodies(const_cast<GroupBody*>(static_cast<const GroupBody*>(shared_)));
  } else {
    free_text(static_cast<const Text*>(shared_));
  }
  shared_ = nullptr;
}

// `body` had its last holder: frees it and every body only it held, one at a time, so that
// the depth of nesting costs no recursion. Bodies waiting their turn are chained through
// `shared`, freed first: a body that holds contents refers to no other.
void TokenTree::free_bodies(GroupBody* body) {
  GroupBody* waiting = nullptr;
  auto drop = [&waiting](const GroupBody* b) {
    if (!b || !last_hold(b)) return;
    auto* dead = const_cast<GroupBody*>(b);
    if (dead->shared && last_hold(dead->shared)) {
      auto* contents = const_cast<GroupBody*>(dead->shared);
      contents->shared = waiting;
      waiting = contents;
    }
    dead->shared = waiting;
    waiting = dead;
  };
  drop(body->shared);
  Stocks& s = Stocks::here();
  for (;;) {
    for (TokenTree& c : body->stream) {
      if (c.f_.kind != TokenKind::Group) continue;
      drop(static_cast<const GroupBody*>(c.shared_));
      c.shared_ = nullptr;
    }
    // Its trees no longer hold any group body: freeing them recurses no further.
    body->stream = TokenStream();
    if (!s.open() || !s.bodies.keep(body)) delete body;
    if (!waiting) return;
    body = waiting;
    waiting = const_cast<GroupBody*>(body->shared);
  }
}

// The size class of storage for `capacity` trees, or kKeptStorageSizes for one not kept.
static size_t storage_class(uint32_t capacity) {
  switch (capacity) {
    case 4:
      return 0;
    case 8:
      return 1;
    case 16:
      return 2;
    case 32:
      return 3;
    default:
      return kKeptStorageSizes;
  }
}

TokenTree* TokenStream::allocate_trees(uint32_t n, uint32_t& capacity) {
  capacity = n;
  if (n <= kSmallestKeptStorage << (kKeptStorageSizes - 1)) {
    capacity = kSmallestKeptStorage;
    while (capacity < n) capacity *= 2;
    if (TokenTree* kept = TokenTree::Stocks::here().storage[storage_class(capacity)].take())
      return kept;
  }
  return static_cast<TokenTree*>(::operator new(capacity * sizeof(TokenTree)));
}

void TokenStream::free_trees(TokenTree* data, uint32_t capacity) {
  size_t k = storage_class(capacity);
  if (k < kKeptStorageSizes) {
    TokenTree::Stocks& s = TokenTree::Stocks::here();
    if (s.open() && s.storage[k].keep(data)) return;
  }
  ::operator delete(data);
}

}  // namespace qv
