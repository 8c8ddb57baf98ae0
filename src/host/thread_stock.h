// The life of a thread's stock of freed blocks (token texts, group bodies, stream storage,
// syntax nodes), kept for the next ones the thread makes.
//
// A stock derives from ThreadStock<itself>, has a trivial constructor, an `empty()` that frees
// what it keeps, and a `static thread_local` member `local`, constant-initialised (`{}`). It
// arranges to be emptied when its thread ends, from the first block it keeps; after that it is
// closed, and stays usable by whatever is freed later (by static destructors, say), keeping
// nothing.
#pragma once

#include <cstddef>

namespace qv {

// Up to `kSize` freed blocks of one type, taken back last in, first out.
template <typename Block, size_t kSize>
struct KeptBlocks {
  Block* blocks[kSize];
  size_t count;

  Block* take() { return count > 0 ? blocks[--count] : nullptr; }
  bool keep(Block* b) {
    if (count == kSize) return false;
    blocks[count++] = b;
    return true;
  }
  template <typename Free>
  void clear(Free free) {
    while (count > 0) free(blocks[--count]);
  }
};

template <typename Stock>
struct ThreadStock {
  bool emptied_at_exit;  // this thread's Emptier is in place
  bool closed;           // the thread is ending: keep nothing

  // Whether the stock may keep a block. Asked of every block freed: the common answer costs a
  // load.
  [[gnu::always_inline]] bool open() { return emptied_at_exit ? !closed : first_open(); }

  // This thread's stock. In a shared library (the proc macro is one) the address of a
  // thread-local is looked up by a call, and a build without optimisation looks it up again
  // at each use; a reference returned by a call that is never inlined is looked up once.
  [[gnu::noinline]] static Stock& here() { return Stock::local; }

 private:
  struct Emptier {
    ~Emptier() {
      Stock& s = Stock::local;
      s.closed = true;
      s.empty();
    }
  };
  bool first_open() {
    if (closed) return false;
    static thread_local Emptier emptier;  // made here; destroyed when the thread ends
    (void)emptier;
    emptied_at_exit = true;
    return true;
  }
};

}  // namespace qv
