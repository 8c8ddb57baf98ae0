#include "expand/renamer.h"

#include <algorithm>
#include <memory>
#include <string_view>

namespace qv::expand {

using syntax::Element;
using syntax::Node;
using syntax::NodeBox;
using syntax::NodeKind;

namespace {

const Node* path_of(const Node& n) {
  if (n.kind == NodeKind::Path) return &n;
  return n.child(NodeKind::Path);
}

// Calls `word(text)` for each identifier that path_to_string joins, in order, while it
// returns true: `<T as Trait>::f` names `Trait::f`, so a qualified self's trait segments
// lead, as if written out. False when `word` stopped the walk.
template <class Word>
bool each_word(const Node& path, Word&& word) {
  auto segments = [&word](const Node& p) {
    for (const Element& e : p.elems) {
      if (!e.is_node(NodeKind::PathSegment)) continue;
      const TokenTree* id = e.node->first_ident();
      if (id && !word(id->text())) return false;
    }
    return true;
  };
  if (const Node* qself = path.child(NodeKind::QualifiedSelf)) {
    if (const Node* trait_path = qself->child(NodeKind::Path)) {
      if (!segments(*trait_path)) return false;
    }
  }
  return segments(path);
}

// Whether path_to_string(node) would be `text`, compared piecewise without building it.
bool path_spells(const Node& node, std::string_view text) {
  const Node* path = path_of(node);
  if (!path) return text.empty();
  size_t at = 0;
  bool first = true;
  bool same = each_word(*path, [&](std::string_view w) {
    if (!first) {
      if (text.compare(at, 2, "::") != 0) return false;
      at += 2;
    }
    first = false;
    if (text.compare(at, w.size(), w) != 0) return false;
    at += w.size();
    return true;
  });
  return same && at == text.size();
}

}  // namespace

std::string path_to_string(const Node& node) {
  const Node* path = path_of(node);
  if (!path) return {};
  std::string out;
  size_t segments = 0;
  for (const Element& e : path->elems) segments += e.is_node(NodeKind::PathSegment) ? 1 : 0;
  out.reserve(5 * segments);
  bool first = true;
  each_word(*path, [&](std::string_view w) {
    if (!first) out += "::";
    first = false;
    out += w;
    return true;
  });
  return out;
}

void IdentAndTypesRenamer::visit_ident(TokenTree& ident) {
  constexpr size_t kScanned = 8;  // a few pairs are scanned, as fast as any lookup
  if (identifier_pairs.size() <= kScanned) {
    for (const auto& [from, to] : identifier_pairs) {
      if (ident.text() == from.text()) ident = to;
    }
    return;
  }
  if (index_.indexed != identifier_pairs.size()) {
    index_.by_text.clear();
    for (size_t i = 0; i < identifier_pairs.size(); ++i)
      index_.by_text[identifier_pairs[i].first.text()].push_back(i);
    index_.indexed = identifier_pairs.size();
  }
  // As the scan would: each pair in order, a later one seeing what an earlier one made.
  size_t next = 0;
  for (;;) {
    auto it = index_.by_text.find(ident.text());
    if (it == index_.by_text.end()) return;
    const std::vector<size_t>& at = it->second;
    auto p = std::lower_bound(at.begin(), at.end(), next);
    if (p == at.end()) return;
    ident = identifier_pairs[*p].second;
    next = *p + 1;
  }
}

void IdentAndTypesRenamer::visit_type(NodeBox& n) {
  // Only a whole type is compared; its parts (`&Self`, `Vec<Self>`) are left as written.
  for (const auto& [text, replacement] : type_pairs) {
    if (!n || n->kind != NodeKind::TypePath || !replacement) continue;
    if (!path_spells(*n, text)) continue;
    if (replacement->kind == NodeKind::TypePath) {
      n = replacement;
    } else {
      NodeBox wrapped = syntax::make_node(NodeKind::TypePath);
      wrapped->push(replacement);
      n = std::move(wrapped);
    }
  }
}

}  // namespace qv::expand
