// How syntax nodes are made and freed.
//
// A parse makes a node for nearly every name, path and type it reads, each with a vector of
// elements, and frees them all when the expansion is done: two allocations and two frees per
// node, for a signature's thirty-odd nodes. So a thread keeps the nodes it frees, their element
// vectors emptied but not released, up to a bound, for the next ones it makes. As with the
// token blocks (host/token_blocks.cpp), the stock is emptied when the thread ends and keeps
// nothing while an exception unwinds.
#include <exception>
#include <memory>

#include "syntax/node.h"

namespace qv::syntax {

namespace {

struct NodeStock {
  // Per thread at most 256 nodes, each with room for at most 8 elements: about 240 KB.
  static constexpr size_t kSize = 256;
  static constexpr size_t kLargestKeptCapacity = 8;

  Node* nodes[kSize];
  size_t count;
  bool emptied_at_exit;  // this thread's Emptier is in place
  bool closed;           // the thread is ending: keep nothing

  bool open() {
    if (closed || std::uncaught_exceptions() > 0) return false;
    if (!emptied_at_exit) {
      static thread_local Emptier emptier;  // made here; destroyed when the thread ends
      (void)emptier;
      emptied_at_exit = true;
    }
    return true;
  }

  struct Emptier {
    ~Emptier() {
      NodeStock& s = local;
      s.closed = true;
      while (s.count > 0) delete s.nodes[--s.count];
    }
  };
  static thread_local NodeStock local;
};

thread_local NodeStock NodeStock::local{};

}  // namespace

Node* new_node(NodeKind kind, size_t capacity) {
  NodeStock& s = NodeStock::local;
  std::unique_ptr<Node> n(s.count > 0 ? s.nodes[--s.count] : new Node(kind));
  n->kind = kind;
  n->elems.reserve(capacity);
  return n.release();
}

void free_node(Node* node) {
  node->elems.clear();
  NodeStock& s = NodeStock::local;
  if (node->elems.capacity() <= NodeStock::kLargestKeptCapacity && s.count < NodeStock::kSize &&
      s.open()) {
    s.nodes[s.count++] = node;
    return;
  }
  delete node;
}

}  // namespace qv::syntax
