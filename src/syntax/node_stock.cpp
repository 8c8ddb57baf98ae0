// How syntax nodes are made and freed.
//
// A parse makes a node for nearly every name, path and type it reads, each with a vector of
// elements, and frees them all when the expansion is done: two allocations and two frees per
// node, for a signature's thirty-odd nodes. So a thread keeps the nodes it frees, their element
// vectors emptied but not released, up to a bound, for the next ones it makes. As with the
// token blocks (host/token_blocks.cpp), the stock is emptied when the thread ends, and by the
// engine's entry after a failed expansion.
#include <memory>

#include "host/thread_stock.h"
#include "syntax/node.h"

namespace qv::syntax {

namespace {

struct NodeStock : ThreadStock<NodeStock> {
  // Per thread at most 256 nodes, each with room for at most 8 elements: about 240 KB.
  static constexpr size_t kSize = 256;
  static constexpr size_t kLargestKeptCapacity = 8;

  KeptBlocks<Node, kSize> nodes;

  void empty() {
    nodes.clear([](Node* n) { delete n; });
  }
  static thread_local NodeStock local;
};

thread_local NodeStock NodeStock::local{};

}  // namespace

Node* new_node(NodeKind kind, size_t capacity) {
  NodeStock& s = NodeStock::here();
  Node* kept = s.nodes.take();
  std::unique_ptr<Node> n(kept ? kept : new Node(kind));
  n->kind = kind;
  n->elems.reserve(capacity);
  return n.release();
}

void give_back_kept_nodes() {
  NodeStock::here().empty();
}

void free_node(Node* node) {
  node->elems.clear();
  NodeStock& s = NodeStock::here();
  if (node->elems.capacity() > NodeStock::kLargestKeptCapacity || !s.open() || !s.nodes.keep(node))
    delete node;
}

}  // namespace qv::syntax
