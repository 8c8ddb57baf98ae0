// Parameter classification: which identifiers the parameters bind, and whether each is
// recorded by value or through debug formatting. Only the written syntax counts: no alias is
// followed, so `my_mod::u8` is recorded by value whatever it names.
#include "expand/record_type.h"

#include <array>
#include <string_view>
#include <utility>

namespace qv::expand {
namespace {

using syntax::Category;
using syntax::Element;
using syntax::Node;
using syntax::NodeBox;
using syntax::NodeKind;

// The types whose values the runtime records as they are; "char" is not one of them.
constexpr std::array<std::string_view, 30> kByValue = {
    "bool",       "str",         "u8",          "i8",           "u16",          "i16",
    "u32",        "i32",         "u64",         "i64",          "u128",         "i128",
    "f32",        "f64",         "usize",       "isize",        "String",       "NonZeroU8",
    "NonZeroI8",  "NonZeroU16",  "NonZeroI16",  "NonZeroU32",   "NonZeroI32",   "NonZeroU64",
    "NonZeroI64", "NonZeroU128", "NonZeroI128", "NonZeroUsize", "NonZeroIsize", "Wrapping",
};

bool by_value(std::string_view text) {
  // Lengths first: most names differ from most of the list in length.
  for (std::string_view name : kByValue)
    if (name.size() == text.size() && name == text) return true;
  return false;
}

// The identifier of a path's last segment, or nullptr.
const TokenTree* last_segment_ident(const Node& path) {
  const Node* last = nullptr;
  for (const Element& e : path.elems)
    if (e.is_node(NodeKind::PathSegment)) last = e.node.get();
  return last ? last->first_ident() : nullptr;
}

// The patterns directly below `n`, in written order, each with its classification: the
// subpattern of a reference keeps `ref_type`; the elements of a tuple or tuple struct and the
// fields of a struct (their attributes aside) are recorded through Debug.
void sub_patterns(const Node& n, std::vector<std::pair<const Node*, RecordType>>& out,
                  RecordType ref_type) {
  auto is_pat = [](const Element& e) {
    return e.is_node() && e.node && syntax::category_of(e.node->kind) == Category::Pat;
  };
  if (n.kind == NodeKind::PatRef) {
    for (const Element& e : n.elems)
      if (is_pat(e)) out.push_back({e.node.get(), ref_type});
    return;
  }
  for (const Element& g : n.elems) {
    if (!g.is_group()) continue;
    for (const Element& e : g.children) {
      if (e.is_node(NodeKind::PatField)) {
        // `field: pattern` or a shorthand `field` (a PatIdent).
        for (const Element& f : e.node->elems)
          if (is_pat(f)) out.push_back({f.node.get(), RecordType::Debug});
      } else if (is_pat(e)) {
        out.push_back({e.node.get(), RecordType::Debug});
      }
    }
  }
}

// Appends what `pattern` binds to `out`; only read, so the signature's own pattern needs no
// copy.
void bound_names(const Node& pattern, RecordType record_type, std::vector<ParamName>& out) {
  auto bind = [&out](const Node& pat_ident, RecordType rt) {
    // The subpattern after `@` binds nothing here.
    const Node* name = pat_ident.child(NodeKind::Name);
    const TokenTree* ident = name ? name->first_ident() : nullptr;
    if (ident) out.push_back(ParamName{*ident, rt});
  };
  // Most parameters are a plain name: no walk.
  if (pattern.kind == NodeKind::PatIdent) {
    bind(pattern, record_type);
    return;
  }
  // Depth first and left to right, with a stack of its own: patterns may nest thousands
  // of levels deep.
  std::vector<std::pair<const Node*, RecordType>> todo{{&pattern, record_type}};
  std::vector<std::pair<const Node*, RecordType>> children;
  while (!todo.empty()) {
    auto [n, rt] = todo.back();
    todo.pop_back();
    switch (n->kind) {
      case NodeKind::PatIdent:
        bind(*n, rt);
        break;
      case NodeKind::PatRef:
      case NodeKind::PatStruct:
      case NodeKind::PatTuple:
      case NodeKind::PatTupleStruct:
        children.clear();
        sub_patterns(*n, children, rt);
        todo.insert(todo.end(), children.rbegin(), children.rend());
        break;
      default:
        break;
    }
  }
}

}  // namespace

RecordType parse_from_ty(const Node& ty) {
  const Node* t = &ty;
  // `&&&str` is `str`; a loop, as references may nest thousands of levels deep.
  while (t && t->kind == NodeKind::TypeRef) t = t->first_node(Category::Type);
  if (!t || t->kind != NodeKind::TypePath) return RecordType::Debug;
  const Node* path = t->child(NodeKind::Path);
  const TokenTree* ident = path ? last_segment_ident(*path) : nullptr;
  return ident && by_value(ident->text()) ? RecordType::Value : RecordType::Debug;
}

std::vector<ParamName> param_names(NodeBox pattern, RecordType record_type) {
  std::vector<ParamName> out;
  if (pattern) bound_names(*pattern, record_type, out);
  return out;
}

// Whether the parameter has a `#[cfg(..)]` or `#[cfg_attr(..)]` attribute.
bool is_conditional(const Node& param) {
  for (const Element& x : param.elems) {
    if (!x.is_node(NodeKind::Attr)) continue;
    const Element* g = x.node->group();
    const TokenStream* meta = g ? &g->token.stream() : nullptr;
    if (meta && !meta->empty() && ((*meta)[0].is_ident("cfg") || (*meta)[0].is_ident("cfg_attr")))
      return true;
  }
  return false;
}

std::vector<ParamName> walk_params(const std::vector<Element>& params) {
  std::vector<ParamName> out;
  out.reserve(params.size() / 2 + 1);  // a name per parameter, parameters between commas
  for (const Element& e : params) {
    if (!e.is_node() || !e.node) continue;
    const Node& p = *e.node;
    const size_t first = out.size();
    if (p.kind == NodeKind::Receiver) {
      // `self` in whatever form it is written, spanning the whole receiver; its type is not
      // looked at.
      out.push_back(ParamName{TokenTree::ident("self", p.span()), RecordType::Debug});
    } else if (p.kind == NodeKind::FnParam) {
      // An anonymous parameter (`fn f(u8)` in a 2015 trait) has no pattern and binds nothing.
      const NodeBox* pat = nullptr;
      const Node* ty = nullptr;
      for (const Element& x : p.elems) {
        if (!x.is_node() || !x.node) continue;
        Category c = syntax::category_of(x.node->kind);
        if (c == Category::Pat && !pat) pat = &x.node;
        if (c == Category::Type && !ty) ty = x.node.get();
      }
      if (!pat || !ty) continue;
      bound_names(**pat, parse_from_ty(*ty), out);
    }
    if (out.size() > first && is_conditional(p)) {
      for (size_t i = first; i < out.size(); ++i) out[i].conditional = true;
    }
  }
  return out;
}

}  // namespace qv::expand
