// Paths in their three styles, generic arguments and qualified paths.
//
// `>>`, `>=` and `->` reach us as single-character puncts (the first one joint), so closing a
// generic argument list is always one `>` token and nothing needs splitting; the spacing is
// kept on the token, so printing gives back exactly what was written.
#include "syntax/parser.h"

namespace qv::syntax {

namespace {

void push_path_op(Node& n, Cursor& c, size_t len) {
  for (size_t i = 0; i < len; ++i) n.push(c.bump());
}

// An identifier that may be a path segment: not a keyword, except the path keywords.
bool segment_ident(const TokenTree* t) {
  if (!t || !t->is_ident()) return false;
  if (is_name_ident(*t)) return true;
  std::string_view s = t->text();
  return s == "self" || s == "super" || s == "crate" || s == "Self";
}

ErrorOr<NodeBox> paren_args(Cursor& c) {
  NodeBox n = make_node(NodeKind::ParenArgs);
  const TokenTree& g = c.bump();
  Cursor in = c.enter(g);
  std::vector<Element> children;
  while (!in.at_end()) {
    QV_TRY(t, type(in));
    push_node(children, std::move(t));
    if (in.at_end()) break;
    if (!in.peek_punct(',')) {
      Lookahead la(in);
      la.peek_punct(',', "`,`");
      la.peek_punct(')', "`)`");
      return la.error();
    }
    push_token(children, in.bump());
  }
  n->push_group(g, std::move(children));
  if (c.peek_op("->")) {
    // `Fn() -> T + Send`: the `+` belongs to the enclosing bounds.
    NodeBox ret = make_node(NodeKind::RetType);
    push_path_op(*ret, c, 2);
    QV_TRY(t, type(c, TypeOptions{false}));
    ret->push(std::move(t));
    n->push(std::move(ret));
  }
  return n;
}

ErrorOr<NodeBox> segment(Cursor& c, PathStyle style) {
  NodeBox seg = make_node(NodeKind::PathSegment);
  if (c.peek_group(Delimiter::None)) {
    // A path from a macro variable (`$p:path`); kept as a token when it holds something else.
    const TokenTree& g = c.bump();
    Cursor in = c.enter(g);
    auto p = path(in, style);
    if (p.ok() && in.at_end()) {
      std::vector<Element> children;
      push_node(children, std::move(p).value());
      seg->push_group(g, std::move(children));
    } else {
      seg->push(g);
    }
  } else if (segment_ident(c.peek())) {
    seg->push(c.bump());
  } else {
    return ident(c).error();
  }
  if (style == PathStyle::Mod) return seg;
  if (c.peek_op("::") && c.peek_punct('<', 2)) {
    push_path_op(*seg, c, 2);
    QV_TRY(args, generic_args(c));
    seg->push(std::move(args));
  } else if (style == PathStyle::Type && c.peek_punct('<') && !c.peek_op("<=")) {
    // `x as u32 <= y` compares: a joint `<=` never opens arguments.
    QV_TRY(args, generic_args(c));
    seg->push(std::move(args));
  } else if (style == PathStyle::Type && c.peek_group(Delimiter::Parenthesis)) {
    QV_TRY(args, paren_args(c));
    seg->push(std::move(args));
  }
  return seg;
}

// Segment (`::` Segment)*, appended to `p`.
ErrorOr<Success> segments(Cursor& c, Node& p, PathStyle style) {
  QV_TRY(first, segment(c, style));
  p.push(std::move(first));
  while (c.peek_op("::") && (segment_ident(c.peek(2)) || c.peek_group(Delimiter::None, 2))) {
    push_path_op(p, c, 2);
    QV_TRY(s, segment(c, style));
    p.push(std::move(s));
  }
  return Success{};
}

bool at_const_arg(const Cursor& c) {
  return c.peek_literal() || c.peek_punct('-') || c.peek_group(Delimiter::Brace) ||
         c.peek_ident("true") || c.peek_ident("false");
}

// The segment of `Item`, `Item<'a>` when `t` is that type and nothing more, else null: the
// start of an associated binding. Parsing the type first and converting it keeps nested
// arguments from being parsed twice.
Node* assoc_candidate(const Node& t) {
  if (t.kind != NodeKind::TypePath || t.elems.size() != 1) return nullptr;
  const Node* p = t.elems[0].node.get();
  if (!p || p->kind != NodeKind::Path || p->elems.size() != 1 || !p->elems[0].is_node())
    return nullptr;
  Node* seg = p->elems[0].node.get();
  if (seg->elems.empty() || !seg->elems[0].is_token() || !seg->elems[0].token.is_ident())
    return nullptr;
  const TokenTree& id = seg->elems[0].token;
  if (!is_name_ident(id)) return nullptr;
  if (seg->elems.size() == 2 && !seg->elems[1].is_node(NodeKind::GenericArgs)) return nullptr;
  return seg->elems.size() <= 2 ? seg : nullptr;
}

// The rest of an associated binding after its name: `= T`, `= 3`, `: Bound`.
ErrorOr<NodeBox> assoc_arg(Cursor& c, Node& seg) {
  NodeBox n = make_node(NodeKind::AssocArg);
  n->elems = std::move(seg.elems);
  if (c.peek_punct(':')) {
    n->push(c.bump());
    QV_TRY(b, type_bound_list(c));
    n->push(std::move(b));
    return n;
  }
  n->push(c.bump());  // `=`
  if (at_const_arg(c)) {
    QV_TRY(k, const_arg(c));
    n->push(std::move(k));
  } else {
    QV_TRY(t, type(c));
    n->push(std::move(t));
  }
  return n;
}

ErrorOr<NodeBox> generic_arg(Cursor& c) {
  if (c.peek_lifetime()) {
    NodeBox n = make_node(NodeKind::LifetimeArg);
    QV_TRY(l, lifetime(c));
    n->push(std::move(l));
    return n;
  }
  if (at_const_arg(c)) return const_arg(c);
  if (c.peek_group(Delimiter::None)) {
    // `$t:ty` or `$e:expr`: whichever its contents are.
    Cursor f = c.fork();
    auto t = type(f);
    if (t.ok() && (*t)->kind == NodeKind::TypeGroup && (*t)->group()) {
      c.advance_to(f);
      NodeBox n = make_node(NodeKind::TypeArg);
      n->push(std::move(t).value());
      return n;
    }
    return const_arg(c);
  }
  QV_TRY(t, type(c));
  if ((c.peek_punct('=') && !c.peek_op("==") && !c.peek_op("=>")) ||
      (c.peek_punct(':') && !c.peek_op("::"))) {
    if (Node* seg = assoc_candidate(*t)) return assoc_arg(c, *seg);
  }
  NodeBox n = make_node(NodeKind::TypeArg);
  n->push(std::move(t));
  return n;
}

}  // namespace

bool at_path_start(const Cursor& c) {
  return segment_ident(c.peek()) || (c.peek_op("::") && segment_ident(c.peek(2))) ||
         c.peek_punct('<');
}

ErrorOr<NodeBox> path(Cursor& c, PathStyle style) {
  NodeBox p = make_node(NodeKind::Path);
  if (c.peek_op("::")) push_path_op(*p, c, 2);
  QV_RETURN_IF_ERROR(segments(c, *p, style));
  return p;
}

ErrorOr<NodeBox> qualified_path(Cursor& c, PathStyle style) {
  if (!c.peek_punct('<')) return path(c, style);
  DepthGuard guard(c);
  if (!guard.ok()) return guard.error();
  NodeBox p = make_node(NodeKind::Path);
  NodeBox q = make_node(NodeKind::QualifiedSelf);
  q->push(c.bump());
  QV_TRY(self_ty, type(c));
  q->push(std::move(self_ty));
  bool as = c.peek_ident("as");
  if (as) {
    q->push(c.bump());
    QV_TRY(trait, path(c, PathStyle::Type));
    q->push(std::move(trait));
  }
  if (!c.peek_punct('>')) {
    Lookahead la(c);
    if (!as) la.peek_ident("as", "`as`");
    la.peek_punct('>', "`>`");
    return la.error();
  }
  q->push(c.bump());
  p->push(std::move(q));
  if (!c.peek_op("::")) return c.error_expected_punct("`::`");
  push_path_op(*p, c, 2);
  QV_RETURN_IF_ERROR(segments(c, *p, style));
  return p;
}

ErrorOr<NodeBox> generic_args(Cursor& c) {
  DepthGuard guard(c);
  if (!guard.ok()) return guard.error();
  NodeBox n = make_node(NodeKind::GenericArgs);
  if (c.peek_op("::")) push_path_op(*n, c, 2);
  if (!c.peek_punct('<')) return c.error_expected_punct("`<`");
  n->push(c.bump());
  QV_RETURN_IF_ERROR(angle_list_rest(c, *n, [](Cursor& c, Node& n) -> ErrorOr<Success> {
    QV_TRY(arg, generic_arg(c));
    n.push(std::move(arg));
    return Success{};
  }));
  return n;
}

ErrorOr<NodeBox> const_arg(Cursor& c) {
  NodeBox n = make_node(NodeKind::ConstArg);
  if (c.peek_literal() || c.peek_ident("true") || c.peek_ident("false")) {
    n->push(c.bump());
  } else if (c.peek_punct('-')) {
    n->push(c.bump());
    if (!c.peek_literal()) return c.error_expected("literal");
    n->push(c.bump());
  } else if (c.peek_group(Delimiter::Brace)) {
    QV_TRY(b, block(c));
    n->push(std::move(b));
  } else if (c.peek_group(Delimiter::None)) {
    const TokenTree& g = c.bump();
    Cursor in = c.enter(g);
    auto e = expr(in);
    if (e.ok() && in.at_end()) {
      std::vector<Element> children;
      push_node(children, std::move(e).value());
      n->push_group(g, std::move(children));
    } else {
      n->push(g);
    }
  } else if (segment_ident(c.peek())) {
    QV_TRY(p, path(c, PathStyle::Mod));
    n->push(std::move(p));
  } else {
    return c.error_expected("const argument");
  }
  return n;
}

}  // namespace qv::syntax
