// The syntax tree: one uniform node type whose elements are the tokens it was parsed from,
// its child nodes and its delimited groups, in source order.
//
// Because every token is kept, printing is exact by construction; because the shape is
// uniform, printing, equality, deep copies and the mutable visitor are written once for all
// node kinds (listed in node_kinds.def). Typed access is by kind and position helpers.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "host/tokens.h"

namespace qv::syntax {

enum class NodeKind : uint16_t {
#define X(name, category) name,
#include "syntax/node_kinds.def"
#undef X
};

enum class Category : uint8_t { Attr, Path, Type, Pat, Expr, Stmt, Item, Other };

Category category_of(NodeKind kind);
const char* kind_name(NodeKind kind);

struct Node;

struct TreeOps;

// Owns one node; copying copies the whole subtree (syntax rewriting works on copies).
// Copies and destruction of a subtree loop instead of recursing: trees may be thousands of
// levels deep.
//
// It holds a plain pointer rather than a unique_ptr: boxes are moved and destroyed for every
// element the parser builds, mostly empty, and a plain pointer makes those a few inline
// instructions in a build without optimisation.
class NodeBox {
 public:
  NodeBox() = default;
  explicit NodeBox(std::unique_ptr<Node> node) : p_(node.release()) {}
  NodeBox(const NodeBox& other);
  NodeBox& operator=(const NodeBox& other);
  NodeBox(NodeBox&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  NodeBox& operator=(NodeBox&& other) noexcept {
    if (this == &other) return *this;
    Node* old = p_;  // freed last: `other` may be a box inside it
    p_ = other.p_;
    other.p_ = nullptr;
    if (old) destroy(old);
    return *this;
  }
  ~NodeBox() {
    if (p_) destroy(p_);
  }

  explicit operator bool() const { return p_ != nullptr; }
  Node& operator*() const { return *p_; }
  Node* operator->() const { return p_; }
  Node* get() const { return p_; }

 private:
  friend struct TreeOps;
  static void destroy(Node* node);  // frees `node` and its subtree
  Node* p_ = nullptr;
};

struct Element {
  enum class Kind : uint8_t { Token, Group, Node };

  Kind kind = Kind::Token;
  // Token: a leaf, or a group kept as written. Group: the group as it came in (its
  // delimiter, spans and origin); its contents are `children`, not `token.stream()`.
  TokenTree token;
  std::vector<Element> children;  // Group only
  NodeBox node;                   // Node only

  Element() = default;
  // A token element, its token copied or moved in place.
  explicit Element(const TokenTree& t) : token(t) {}
  explicit Element(TokenTree&& t) : token(std::move(t)) {}

  static Element of_token(TokenTree t);
  static Element of_group(TokenTree group, std::vector<Element> children);
  static Element of_node(NodeBox n);

  bool is_token() const { return kind == Kind::Token; }
  bool is_group() const { return kind == Kind::Group; }
  bool is_node() const { return kind == Kind::Node; }
  bool is_node(NodeKind k) const;
  // A token element that is the identifier (or keyword) `text`.
  bool is_ident(std::string_view text) const { return is_token() && token.is_ident(text); }
  bool is_punct(char c) const { return is_token() && token.is_punct(c); }
};

// Element::of_token / of_node appended to `out`, built in place (the parser's hot path).
inline void push_token(std::vector<Element>& out, const TokenTree& t) {
  out.emplace_back(t);
}
inline void push_node(std::vector<Element>& out, NodeBox n) {
  Element& e = out.emplace_back();
  e.kind = Element::Kind::Node;
  e.node = std::move(n);
}

struct Node {
  NodeKind kind;
  std::vector<Element> elems;

  explicit Node(NodeKind k) : kind(k) {}

  // Built in place: the parser pushes every token it reads, and a moved Element is not free.
  void push(const TokenTree& t) { elems.emplace_back(t); }
  void push(TokenTree&& t) { elems.emplace_back(std::move(t)); }
  void push(NodeBox n) {
    Element& e = elems.emplace_back();
    e.kind = Element::Kind::Node;
    e.node = std::move(n);
  }
  void push_group(TokenTree group, std::vector<Element> children) {
    Element& e = elems.emplace_back();
    e.kind = Element::Kind::Group;
    e.token = std::move(group);
    e.children = std::move(children);
  }

  // The first child node of kind `k` among the direct elements (groups not searched).
  Node* child(NodeKind k) const;
  // All direct child nodes of kind `k`, also those directly inside groups.
  std::vector<Node*> children(NodeKind k) const;
  // The first direct child node whatever its kind, optionally of one category.
  Node* first_node() const;
  Node* first_node(Category c) const;
  // The first direct group element, if any.
  const Element* group() const;
  // Whether a direct token element is the identifier or keyword `text`.
  bool has_ident(std::string_view text) const;
  const TokenTree* first_ident() const;

  // The span of a node is its first token's (the host cannot join spans); `last_span` is
  // its last token's, for errors that cover a range. An empty node has the call site.
  Span span() const;
  Span last_span() const;
};

NodeBox make_node(NodeKind kind);

// A node with room for `capacity` elements, and its return; freed nodes are kept for reuse
// (node_stock.cpp). `free_node` is handed a node whose elements hold no child node any more.
Node* new_node(NodeKind kind, size_t capacity);
void free_node(Node* node);
// Frees the nodes this thread keeps for reuse.
void give_back_kept_nodes();

// Tokens of a node: unchanged input trees come out as themselves (references), a group
// whose contents were rewritten comes out as a new group with the original group's spans.
// Printing and equality loop over the tree with a stack of their own, as copies do.
void print(const Node& n, TokenStream& out);
void print(const std::vector<Element>& elems, TokenStream& out);
void print(const Element& e, TokenStream& out);
void print(const Element* first, size_t count, TokenStream& out);
TokenStream to_tokens(const Node& n);
// Whether print(elems) gives exactly the trees of `stream`: each one the input tree it is
// (an origin, the same), none missing, at every level. False in doubt (a tree the engine made),
// so that a caller may skip printing when true and print when false.
bool prints_as_input(const std::vector<Element>& elems, const TokenStream& stream);

// prints_as_input for element lists taken one after another against the trees of one
// stream, so that a caller may free each list once it is matched.
class InputMatcher {
 public:
  // Room for a few levels of nesting at once: growing the stacks one frame at a time cost
  // more than the walk itself.
  explicit InputMatcher(const TokenStream& stream) : stream_(&stream) {
    levels_.reserve(4);
    frames_.reserve(16);
  }
  // Starts again at the beginning of `stream`, keeping the room already allocated.
  void restart(const TokenStream& stream) {
    stream_ = &stream;
    pos_ = 0;
  }
  // Whether the `count` elements from `first` print as the next trees of the stream; if so,
  // those trees are consumed. When false, nothing is.
  bool next(const Element* first, size_t count);
  size_t pos() const { return pos_; }
  bool at_end() const { return pos_ == stream_->size(); }

 private:
  struct Level {
    const TokenStream* stream;
    size_t pos;
  };
  struct Frame {
    const Element* elems;
    size_t size;
    size_t next;
    bool opens_level;
  };
  const TokenStream* stream_;
  size_t pos_ = 0;
  // Kept from one list to the next: most lists are one statement.
  std::vector<Level> levels_;
  std::vector<Frame> frames_;
};

// Structural equality ignoring spans and origins.
bool equal(const Node& a, const Node& b);
bool equal(const std::vector<Element>& a, const std::vector<Element>& b);

// A mutable walk over a tree. Each visit_* may replace the node in its slot; the defaults
// walk into every child. Tokens kept as written (macro arguments, attribute arguments,
// verbatim items) are not looked into.
//
// The walk recurses. Past `kShallowDepth` nested visits it continues on a large stack of its
// own (see stack.h), so that the deepest tree the parser builds is walked on any host.
class VisitorMut {
 public:
  static constexpr int kShallowDepth = 256;

  virtual ~VisitorMut() = default;

  virtual void visit_attr(NodeBox& n) { walk(*n); }
  virtual void visit_path(NodeBox& n) { walk(*n); }
  virtual void visit_type(NodeBox& n) { walk(*n); }
  virtual void visit_pat(NodeBox& n) { walk(*n); }
  virtual void visit_expr(NodeBox& n) { walk(*n); }
  virtual void visit_stmt(NodeBox& n) { walk(*n); }
  virtual void visit_item(NodeBox& n) { walk(*n); }
  virtual void visit_other(NodeBox& n) { walk(*n); }
  // Every identifier token met by the walk, keywords included.
  virtual void visit_ident(TokenTree& /*ident*/) {}

  // Dispatches to the visit of the node's category.
  void visit(NodeBox& n);
  // Visits every element of `n`: identifier tokens, group contents, child nodes.
  void walk(Node& n);
  void walk(std::vector<Element>& elems);

 private:
  void dispatch(NodeBox& n);

  int depth_ = 0;
  bool on_large_stack_ = false;
};

}  // namespace qv::syntax
