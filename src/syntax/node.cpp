// The uniform syntax tree: kinds, ownership, printing, equality and the mutable walk.
//
// The parser builds trees as deep as the compiler accepts (tens of thousands of levels in
// chains such as `else if`), deeper than a host's stack holds when every level costs a few
// frames. So copies, destruction, printing and equality keep their own stack of pending
// element lists and loop; only the visitor recurses, and it moves to a large stack when deep.
#include "syntax/node.h"

#include <optional>

#include "syntax/stack.h"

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

struct TreeOps {
  // A copy of the subtree at `root`, built level by level: a list of elements is copied
  // shallowly, and its groups and nodes are queued to be filled in.
  static std::unique_ptr<Node> copy(const Node& root) {
    std::unique_ptr<Node> out(new_node(root.kind, root.elems.size()));
    std::vector<std::pair<const std::vector<Element>*, std::vector<Element>*>> work;
    work.emplace_back(&root.elems, &out->elems);
    while (!work.empty()) {
      auto [from, to] = work.back();
      work.pop_back();
      // Reserved in full: the queued pointers into `to` must stay valid.
      to->reserve(from->size());
      for (const Element& e : *from) {
        to->emplace_back();
        Element& c = to->back();
        c.kind = e.kind;
        c.token = e.token;
        if (e.is_group()) {
          work.emplace_back(&e.children, &c.children);
        } else if (e.is_node() && e.node) {
          c.node.p_ = new_node(e.node->kind, e.node->elems.size());
          work.emplace_back(&e.node->elems, &c.node->elems);
        }
      }
    }
    return out;
  }

  // Takes every node below `root` out of its slot before any is destroyed, so that no
  // destructor finds a child node to recurse into.
  // Each node goes to free_node once no element of it holds a child node.
  static void destroy(Node* node) {
    // A node with no child nodes nor groups (a name, a literal, a node given up) is freed
    // as is: it has nothing to recurse into.
    bool leaf = true;
    for (const Element& e : node->elems) {
      if (e.node.p_ || !e.children.empty()) {
        leaf = false;
        break;
      }
    }
    if (leaf) return free_node(node);
    std::unique_ptr<Node> root(node);
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<std::vector<Element>*> lists;
    nodes.reserve(16);
    lists.reserve(16);
    nodes.push_back(std::move(root));
    while (!nodes.empty()) {
      std::unique_ptr<Node> n = std::move(nodes.back());
      nodes.pop_back();
      lists.push_back(&n->elems);
      while (!lists.empty()) {
        std::vector<Element>* l = lists.back();
        lists.pop_back();
        for (Element& e : *l) {
          if (e.is_group()) {
            lists.push_back(&e.children);
          } else if (e.node.p_) {
            nodes.emplace_back(e.node.p_);
            e.node.p_ = nullptr;
          }
        }
      }
      free_node(n.release());
    }
  }
};

NodeBox::NodeBox(const NodeBox& other)
    : p_(other.p_ ? TreeOps::copy(*other.p_).release() : nullptr) {}

NodeBox& NodeBox::operator=(const NodeBox& other) {
  if (this != &other) {
    NodeBox copy(other);
    std::swap(p_, copy.p_);
  }
  return *this;
}

void NodeBox::destroy(Node* node) {
  TreeOps::destroy(node);
}

namespace {

// Room for the elements a node of `kind` usually holds. Growing one at a time costs more than
// a little slack, but slack in the commonest nodes is most of a large tree: an element is
// 112 bytes, and a body of plain statements is mostly one-element nodes (names, paths,
// literals), which would otherwise hold room for four.
size_t initial_capacity(NodeKind kind) {
  switch (kind) {
    case NodeKind::Name:
    case NodeKind::Path:
    case NodeKind::PathSegment:
    case NodeKind::TypePath:
    case NodeKind::PatIdent:
    case NodeKind::ExprLit:
    case NodeKind::ExprPath:
      return 1;
    case NodeKind::StmtLet:      // `let` Pat `=` Expr `;`
    case NodeKind::GenericArgs:  // `<` A `,` B `>`
      return 5;
    case NodeKind::Signature:  // `fn` Name, often GenericParams, ( params ), RetType, WhereClause
      return 6;
    default:
      return 4;
  }
}

}  // namespace

NodeBox make_node(NodeKind kind) {
  return NodeBox(std::unique_ptr<Node>(new_node(kind, initial_capacity(kind))));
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
// run holds no token at all. A loop with a stack of pending lists: the first token of a
// long operator chain sits as deep as the chain is long.
bool edge_span(const std::vector<Element>& elems, bool last, Span& out) {
  auto span_of = [last](const Element& e) {
    return last && e.token.is_group() ? e.token.close_span() : e.token.span();
  };
  // Nearly always the edge token is found by following the first (last) element down; only
  // an empty node on the way needs the walk below, with its stack.
  for (const std::vector<Element>* list = &elems; !list->empty();) {
    const Element& e = last ? list->back() : list->front();
    if (!e.is_node()) {
      out = span_of(e);
      return true;
    }
    if (!e.node || e.node->elems.empty()) break;
    list = &e.node->elems;
  }
  std::vector<std::pair<const std::vector<Element>*, size_t>> pending;
  pending.emplace_back(&elems, 0);
  while (!pending.empty()) {
    auto& [list, seen] = pending.back();
    if (seen == list->size()) {
      pending.pop_back();
      continue;
    }
    const Element& e = last ? (*list)[list->size() - 1 - seen] : (*list)[seen];
    ++seen;
    if (!e.is_node()) {
      out = span_of(e);
      return true;
    }
    if (e.node) pending.emplace_back(&e.node->elems, 0);
  }
  return false;
}

}  // namespace

Span Node::span() const {
  Span s = Span::call_site();
  edge_span(elems, false, s);
  return s;
}

Span Node::last_span() const {
  Span s = Span::call_site();
  edge_span(elems, true, s);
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

// An invisible group that macro_rules made of a `$e:expr` or `$t:ty` fragment keeps its
// grouping only inside the stream the compiler handed out: a copy of the group itself, which is
// all a printed stream can hold, is transparent to the compiler's parser (`x * $e` with `$e` =
// `1 + 2` would compute `x * 1 + 2`). Such a group is printed inside parentheses where what it
// holds could bind differently without them; atoms, postfix expressions and blocks (which must
// stay blocks in statement position) need none, nor a `$s:stmt` read as `let`; a type needs
// them only when it is a bound list.
bool needs_parens(const Node& group_node) {
  if (group_node.kind != NodeKind::ExprGroup && group_node.kind != NodeKind::TypeGroup)
    return false;
  const Element* g = group_node.group();
  if (!g || !g->token.is_group(Delimiter::None)) return false;
  const Node* inner = nullptr;
  for (const Element& e : g->children)
    if (e.is_node() && e.node) inner = e.node.get();
  if (!inner) return false;
  switch (inner->kind) {
    case NodeKind::ExprUnary:
    case NodeKind::ExprBinary:
    case NodeKind::ExprAssign:
    case NodeKind::ExprAssignOp:
    case NodeKind::ExprCast:
    case NodeKind::ExprRange:
    case NodeKind::ExprRef:
    case NodeKind::ExprClosure:
    case NodeKind::ExprBreak:
    case NodeKind::ExprReturn:
    case NodeKind::TypeImplTrait:
    case NodeKind::TypeDynTrait:
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace {

void print_run(const Element* first, size_t count, TokenStream& out) {
  // One frame per element list being printed. A node's elements print into the stream of
  // the list it sits in; a group's into a stream of their own, which becomes the group (or
  // the original group, when nothing in it changed) once its list is done.
  struct Frame {
    const Element* elems;
    size_t size;
    size_t next;
    TokenStream* out;
    const Element* group;                // the group this frame prints, or null
    std::unique_ptr<TokenStream> inner;  // its contents, for a group
    bool below_change;                   // inside a group whose contents changed
    bool parenthesize = false;           // a fragment's group node (see needs_parens)
  };
  std::vector<Frame> frames;
  frames.reserve(8);
  frames.push_back(Frame{first, count, 0, &out, nullptr, nullptr, false});
  // A group whose contents still print as the input's comes out as the input tree, without
  // printing them first only to find that out. Below a group that changed, the contents are
  // printed and compared after: checking at every level would walk them again at each one.
  std::optional<InputMatcher> unchanged;
  auto prints_as_its_input = [&unchanged](const Element& g) {
    const TokenStream& contents = g.token.stream();
    if (unchanged) {
      unchanged->restart(contents);
    } else {
      unchanged.emplace(contents);
    }
    return unchanged->next(g.children.data(), g.children.size()) && unchanged->at_end();
  };
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (f.next == f.size) {
      if (f.group) {
        const Element& g = *f.group;
        std::unique_ptr<TokenStream> inner = std::move(f.inner);
        frames.pop_back();
        TokenStream& dest = *frames.back().out;
        if (same_trees(*inner, g.token.stream())) {
          dest.push(g.token);
        } else {
          dest.push(TokenTree::group(g.token.delimiter(), std::move(*inner), g.token.span(),
                                     g.token.open_span(), g.token.close_span()));
        }
      } else {
        frames.pop_back();
      }
      continue;
    }
    const Element& e = f.elems[f.next++];
    switch (e.kind) {
      case Element::Kind::Token:
        f.out->push(e.token);
        break;
      case Element::Kind::Group: {
        if (f.parenthesize) {
          // Printed on its own (nesting is bounded by the macros' own), then wrapped.
          TokenStream grouped;
          print_run(&e, 1, grouped);
          f.out->push(TokenTree::group(Delimiter::Parenthesis, std::move(grouped)));
          break;
        }
        if (!f.below_change && prints_as_its_input(e)) {
          f.out->push(e.token);
          break;
        }
        auto inner = std::make_unique<TokenStream>();
        TokenStream* dest = inner.get();
        frames.push_back(
            Frame{e.children.data(), e.children.size(), 0, dest, &e, std::move(inner), true});
        break;
      }
      case Element::Kind::Node:
        if (e.node) {
          TokenStream* dest = f.out;
          bool below_change = f.below_change;
          frames.push_back(Frame{e.node->elems.data(), e.node->elems.size(), 0, dest, nullptr,
                                 nullptr, below_change, needs_parens(*e.node)});
        }
        break;
    }
  }
}

}  // namespace

void print(const std::vector<Element>& elems, TokenStream& out) {
  print_run(elems.data(), elems.size(), out);
}

void print(const Element& e, TokenStream& out) {
  print_run(&e, 1, out);
}

void print(const Element* first, size_t count, TokenStream& out) {
  print_run(first, count, out);
}

void print(const Node& n, TokenStream& out) {
  print(n.elems, out);
}

TokenStream to_tokens(const Node& n) {
  TokenStream out;
  print(n, out);
  return out;
}

bool InputMatcher::next(const Element* first, size_t count) {
  // Walks the elements as print() does, matching each printed tree against the input it
  // should be; a group element opens a level of its own, a node prints into its parent's.
  levels_.clear();
  frames_.clear();
  levels_.push_back(Level{stream_, pos_});
  frames_.push_back(Frame{first, count, 0, false});
  while (!frames_.empty()) {
    Frame& f = frames_.back();
    if (f.next == f.size) {
      if (f.opens_level) {
        if (levels_.back().pos != levels_.back().stream->size()) return false;
        levels_.pop_back();
      }
      frames_.pop_back();
      continue;
    }
    const Element& e = f.elems[f.next++];
    if (e.is_node()) {
      if (e.node) frames_.push_back(Frame{e.node->elems.data(), e.node->elems.size(), 0, false});
      continue;
    }
    Level& l = levels_.back();
    if (l.pos == l.stream->size()) return false;
    const TokenTree& want = (*l.stream)[l.pos++];
    if (want.origin() == kNoOrigin || e.token.origin() != want.origin()) return false;
    if (e.is_group()) {
      levels_.push_back(Level{&e.token.stream(), 0});
      frames_.push_back(Frame{e.children.data(), e.children.size(), 0, true});
    }
  }
  pos_ = levels_.back().pos;
  return true;
}

bool prints_as_input(const std::vector<Element>& elems, const TokenStream& stream) {
  InputMatcher m(stream);
  return m.next(elems.data(), elems.size()) && m.at_end();
}

// ---- equality ----

bool equal(const std::vector<Element>& a, const std::vector<Element>& b) {
  // Pairs of element lists still to compare; the order does not change the answer.
  std::vector<std::pair<const std::vector<Element>*, const std::vector<Element>*>> work;
  work.emplace_back(&a, &b);
  while (!work.empty()) {
    auto [xs, ys] = work.back();
    work.pop_back();
    if (xs->size() != ys->size()) return false;
    for (size_t i = 0; i < xs->size(); ++i) {
      const Element& x = (*xs)[i];
      const Element& y = (*ys)[i];
      if (x.kind != y.kind) return false;
      switch (x.kind) {
        case Element::Kind::Token:
          if (x.token != y.token) return false;
          break;
        case Element::Kind::Group:
          if (x.token.delimiter() != y.token.delimiter()) return false;
          work.emplace_back(&x.children, &y.children);
          break;
        case Element::Kind::Node:
          if (!x.node || !y.node) {
            if (x.node || y.node) return false;
          } else {
            if (x.node->kind != y.node->kind) return false;
            work.emplace_back(&x.node->elems, &y.node->elems);
          }
          break;
      }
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
  ++depth_;
  if (depth_ > kShallowDepth && !on_large_stack_) {
    // Without a thread to move to, the walk goes on where it is.
    on_large_stack_ = true;
    auto done = on_large_stack([&] {
      dispatch(n);
      return true;
    });
    on_large_stack_ = false;
    if (!done) dispatch(n);
  } else {
    dispatch(n);
  }
  --depth_;
}

void VisitorMut::dispatch(NodeBox& n) {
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
