// The uniform syntax tree: kinds, ownership, printing, equality and the mutable walk.
//
// All of these recurse over the tree. The parser bounds how deep a tree can be (DepthGuard),
// which keeps this recursion within the stack.
#include "syntax/node.h"

namespace qv::syntax {

Category category_of(NodeKind kind) {
  switch (kind) {
#define X(name, category) \
  case NodeKind::name:    \
    return Category::category;
#include "syntax/node_kinds.def"
#undef X
  }
  return Category::Other;
}

const char* kind_name(NodeKind kind) {
  switch (kind) {
#define X(name, category) \
  case NodeKind::name:    \
    return #name;
#include "syntax/node_kinds.def"
#undef X
  }
  return "?";
}

// ---- ownership ----

NodeBox::NodeBox(const NodeBox& other)
    : p_(other.p_ ? std::make_unique<Node>(*other.p_) : nullptr) {}

NodeBox& NodeBox::operator=(const NodeBox& other) {
  if (this != &other) p_ = other.p_ ? std::make_unique<Node>(*other.p_) : nullptr;
  return *this;
}

NodeBox::~NodeBox() = default;

NodeBox make_node(NodeKind kind) {
  auto n = std::make_unique<Node>(kind);
  // Most nodes hold a handful of elements: growing from one at a time costs more.
  n->elems.reserve(4);
  return NodeBox(std::move(n));
}

// ---- elements ----

Element Element::of_token(TokenTree t) {
  Element e;
  e.kind = Kind::Token;
  e.token = std::move(t);
  return e;
}

Element Element::of_group(TokenTree group, std::vector<Element> children) {
  Element e;
  e.kind = Kind::Group;
  e.token = std::move(group);
  e.children = std::move(children);
  return e;
}

Element Element::of_node(NodeBox n) {
  Element e;
  e.kind = Kind::Node;
  e.node = std::move(n);
  return e;
}

bool Element::is_node(NodeKind k) const {
  return kind == Kind::Node && node && node->kind == k;
}

// ---- accessors ----

Node* Node::child(NodeKind k) const {
  for (const Element& e : elems)
    if (e.is_node(k)) return e.node.get();
  return nullptr;
}

std::vector<Node*> Node::children(NodeKind k) const {
  std::vector<Node*> out;
  for (const Element& e : elems) {
    if (e.is_node(k)) {
      out.push_back(e.node.get());
    } else if (e.is_group()) {
      for (const Element& g : e.children)
        if (g.is_node(k)) out.push_back(g.node.get());
    }
  }
  return out;
}

Node* Node::first_node() const {
  for (const Element& e : elems)
    if (e.is_node() && e.node) return e.node.get();
  return nullptr;
}

Node* Node::first_node(Category c) const {
  for (const Element& e : elems)
    if (e.is_node() && e.node && category_of(e.node->kind) == c) return e.node.get();
  return nullptr;
}

const Element* Node::group() const {
  for (const Element& e : elems)
    if (e.is_group()) return &e;
  return nullptr;
}

bool Node::has_ident(std::string_view text) const {
  for (const Element& e : elems)
    if (e.is_ident(text)) return true;
  return false;
}

const TokenTree* Node::first_ident() const {
  for (const Element& e : elems)
    if (e.is_token() && e.token.is_ident()) return &e.token;
  return nullptr;
}

namespace {

// The first (last) token of a run of elements, looking through child nodes; false when the
// run holds no token at all.
bool first_span(const std::vector<Element>& elems, Span& out) {
  for (const Element& e : elems) {
    if (e.is_node()) {
      if (e.node && first_span(e.node->elems, out)) return true;
    } else {
      out = e.token.span();
      return true;
    }
  }
  return false;
}

bool last_span_of(const std::vector<Element>& elems, Span& out) {
  for (auto it = elems.rbegin(); it != elems.rend(); ++it) {
    const Element& e = *it;
    if (e.is_node()) {
      if (e.node && last_span_of(e.node->elems, out)) return true;
    } else {
      out = e.token.is_group() ? e.token.close_span() : e.token.span();
      return true;
    }
  }
  return false;
}

}  // namespace

Span Node::span() const {
  Span s = Span::call_site();
  first_span(elems, s);
  return s;
}

Span Node::last_span() const {
  Span s = Span::call_site();
  last_span_of(elems, s);
  return s;
}

// ---- printing ----

namespace {

// Whether `printed` is the original contents tree for tree: the same input trees in the same
// order, none missing. Trees the engine made (no origin) must also be equal with equal spans.
bool same_trees(const TokenStream& printed, const TokenStream& original) {
  if (printed.size() != original.size()) return false;
  for (size_t i = 0; i < printed.size(); ++i) {
    const TokenTree& a = printed[i];
    const TokenTree& b = original[i];
    if (a.origin() != b.origin()) return false;
    if (a.origin() == kNoOrigin && (a.span() != b.span() || a != b)) return false;
  }
  return true;
}

}  // namespace

void print(const std::vector<Element>& elems, TokenStream& out) {
  for (const Element& e : elems) {
    switch (e.kind) {
      case Element::Kind::Token:
        out.push(e.token);
        break;
      case Element::Kind::Group: {
        TokenStream inner;
        print(e.children, inner);
        if (same_trees(inner, e.token.stream())) {
          out.push(e.token);
        } else {
          out.push(TokenTree::group(e.token.delimiter(), std::move(inner), e.token.span(),
                                    e.token.open_span(), e.token.close_span()));
        }
        break;
      }
      case Element::Kind::Node:
        if (e.node) print(*e.node, out);
        break;
    }
  }
}

void print(const Node& n, TokenStream& out) {
  print(n.elems, out);
}

TokenStream to_tokens(const Node& n) {
  TokenStream out;
  print(n, out);
  return out;
}

// ---- equality ----

bool equal(const std::vector<Element>& a, const std::vector<Element>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const Element& x = a[i];
    const Element& y = b[i];
    if (x.kind != y.kind) return false;
    switch (x.kind) {
      case Element::Kind::Token:
        if (x.token != y.token) return false;
        break;
      case Element::Kind::Group:
        if (x.token.delimiter() != y.token.delimiter() || !equal(x.children, y.children))
          return false;
        break;
      case Element::Kind::Node:
        if (!x.node || !y.node) {
          if (x.node || y.node) return false;
        } else if (!equal(*x.node, *y.node)) {
          return false;
        }
        break;
    }
  }
  return true;
}

bool equal(const Node& a, const Node& b) {
  return a.kind == b.kind && equal(a.elems, b.elems);
}

// ---- visitor ----

void VisitorMut::visit(NodeBox& n) {
  if (!n) return;
  switch (category_of(n->kind)) {
    case Category::Attr:
      visit_attr(n);
      break;
    case Category::Path:
      visit_path(n);
      break;
    case Category::Type:
      visit_type(n);
      break;
    case Category::Pat:
      visit_pat(n);
      break;
    case Category::Expr:
      visit_expr(n);
      break;
    case Category::Stmt:
      visit_stmt(n);
      break;
    case Category::Item:
      visit_item(n);
      break;
    case Category::Other:
      visit_other(n);
      break;
  }
}

namespace {

// Attribute arguments and verbatim items are tokens kept as written: their child nodes (the
// attribute's path) are visited, their loose tokens are not.
void walk_elems(VisitorMut& v, std::vector<Element>& elems, bool idents) {
  for (Element& e : elems) {
    switch (e.kind) {
      case Element::Kind::Token:
        if (idents && e.token.is_ident()) v.visit_ident(e.token);
        break;
      case Element::Kind::Group:
        walk_elems(v, e.children, idents);
        break;
      case Element::Kind::Node:
        v.visit(e.node);
        break;
    }
  }
}

}  // namespace

void VisitorMut::walk(Node& n) {
  bool idents = n.kind != NodeKind::Attr && n.kind != NodeKind::ItemVerbatim;
  walk_elems(*this, n.elems, idents);
}

void VisitorMut::walk(std::vector<Element>& elems) {
  walk_elems(*this, elems, true);
}

}  // namespace qv::syntax
