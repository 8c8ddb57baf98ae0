// Generic parameters, where clauses, higher-ranked binders and trait bounds.
#include "syntax/parser.h"

namespace qv::syntax {

namespace {

// `'a + 'b + ...` after a lifetime's `:`, appended to `n` (possibly nothing).
ErrorOr<Success> lifetime_bounds(Cursor& c, Node& n) {
  // Lifetimes and `+` signs are appended flat, in source order: `'b + 'c` adds three elements.
  // Testing for a lifetime at the top of the loop lets the list be empty and lets a `+` stand
  // last, since that `+` is already stored when no lifetime follows.
  while (c.peek_lifetime()) {
    QV_TRY(l, lifetime(c));
    n.push(std::move(l));
    if (!c.peek_punct('+')) break;
    n.push(c.bump());
  }
  return Success{};
}

}  // namespace

// type_bound_list asks this before the first bound and again after a `+`, so a false answer ends
// the list without an error.
bool at_bound_start(const Cursor& c) {
  if (c.peek_lifetime() || c.peek_punct('?') || c.peek_punct('~') ||
      c.peek_group(Delimiter::Parenthesis) || c.peek_group(Delimiter::None))
    return true;
  if (c.peek_ident("for") || c.peek_ident("const") || c.peek_ident("async") || c.peek_ident("use"))
    return true;
  // A bound may not open with `<`, so a qualified path such as `<T as X>::Y` is refused here even
  // where at_path_start would take it.
  return at_path_start(c) && !c.peek_punct('<');
}

namespace {

// Whether a where predicate starts here (a type or a lifetime); `{`, `;`, `=` and the end
// close the clause.
bool at_pred_start(const Cursor& c) {
  const TokenTree* t = c.peek();
  if (!t) return false;
  // Tuples, arrays and invisible groups can open a type; a brace group is taken as the body that
  // follows the clause.
  if (t->is_group()) return t->delimiter() != Delimiter::Brace;
  if (t->is_ident())
    return is_name_ident(*t) || t->is_ident("Self") || t->is_ident("self") ||
           t->is_ident("super") || t->is_ident("crate") || t->is_ident("for") ||
           t->is_ident("dyn") || t->is_ident("impl") || t->is_ident("fn") ||
           t->is_ident("unsafe") || t->is_ident("extern") || t->is_ident("_");
  if (t->is_punct()) {
    // A lone `:` cannot open a predicate but `::` can, as in `::a::B: Copy`, hence the
    // two-character test.
    char ch = t->punct_char();
    return ch == '\'' || ch == '<' || ch == '&' || ch == '*' || ch == '!' ||
           (ch == ':' && c.peek_op("::"));
  }
  return false;
}

// The attributes are read first and held aside, because the node kind is known only from the token
// after them: a lifetime, `const`, or else a type parameter's name. They then become the node's
// first elements, which keeps source order.
ErrorOr<NodeBox> generic_param(Cursor& c) {
  std::vector<Element> attrs;
  QV_RETURN_IF_ERROR(outer_attrs(c, attrs));
  NodeBox n;
  if (c.peek_lifetime()) {
    n = make_node(NodeKind::LifetimeParam);
    n->elems = std::move(attrs);
    QV_TRY(l, lifetime(c));
    n->push(std::move(l));
    if (c.peek_punct(':')) {
      n->push(c.bump());
      QV_RETURN_IF_ERROR(lifetime_bounds(c, *n));
    }
  } else if (c.peek_ident("const")) {
    n = make_node(NodeKind::ConstParam);
    n->elems = std::move(attrs);
    n->push(c.bump());
    QV_TRY(nm, name(c));
    n->push(std::move(nm));
    if (!c.peek_punct(':')) return c.error_expected_punct("`:`");
    n->push(c.bump());
    QV_TRY(t, type(c));
    n->push(std::move(t));
    if (c.peek_punct('=')) {
      n->push(c.bump());
      QV_TRY(k, const_arg(c));
      n->push(std::move(k));
    }
  } else {
    n = make_node(NodeKind::TypeParam);
    n->elems = std::move(attrs);
    // The lifetime and identifier cases have already failed, so they are entered as non-matches
    // just to have the error list the alternatives.
    if (!c.peek_any_ident()) {
      Lookahead la(c);
      la.peek(false, "lifetime");
      la.peek(false, "identifier");
      la.peek_ident("const", "`const`");
      return la.error();
    }
    QV_TRY(nm, name(c));
    n->push(std::move(nm));
    if (c.peek_punct(':') && !c.peek_op("::")) {
      n->push(c.bump());
      QV_TRY(b, type_bound_list(c));
      n->push(std::move(b));
    }
    // The default is tested apart from the bounds, so `T = u8` and `T: Copy = u8` both parse.
    if (c.peek_punct('=')) {
      n->push(c.bump());
      QV_TRY(t, type(c));
      n->push(std::move(t));
    }
  }
  return n;
}

// A lifetime predicate returns early with its bounds directly in this node, whereas a type
// predicate holds them in a TypeBoundList child. The `:` is required in both, though the bounds
// after it may be empty.
ErrorOr<NodeBox> where_pred(Cursor& c) {
  NodeBox n = make_node(NodeKind::WherePred);
  if (c.peek_lifetime()) {
    QV_TRY(l, lifetime(c));
    n->push(std::move(l));
    if (!c.peek_punct(':')) return c.error_expected_punct("`:`");
    n->push(c.bump());
    QV_RETURN_IF_ERROR(lifetime_bounds(c, *n));
    return n;
  }
  // `for<'a> F: Fn(&'a u8)`; the binder is the predicate's, not the type's.
  if (c.peek_ident("for") && c.peek_punct('<', 1)) {
    QV_TRY(f, opt_for_binder(c));
    n->push(std::move(f));
  }
  QV_TRY(t, type(c));
  n->push(std::move(t));
  if (!c.peek_punct(':') || c.peek_op("::")) return c.error_expected_punct("`:`");
  n->push(c.bump());
  QV_TRY(b, type_bound_list(c));
  n->push(std::move(b));
  return n;
}

}  // namespace

// An empty NodeBox means there was no `<`, which is not an error. The depth guard is needed
// because the call can come back here: a parameter's bound may carry a `for<..>` binder, which has
// parameters of its own.
ErrorOr<NodeBox> opt_generic_params(Cursor& c) {
  if (!c.peek_punct('<')) return NodeBox();
  DepthGuard guard(c);
  if (!guard.ok()) return guard.error();
  NodeBox n = make_node(NodeKind::GenericParams);
  n->push(c.bump());
  QV_RETURN_IF_ERROR(angle_list_rest(c, *n, [](Cursor& c, Node& n) -> ErrorOr<Success> {
    QV_TRY(p, generic_param(c));
    n.push(std::move(p));
    return Success{};
  }));
  return n;
}

ErrorOr<NodeBox> opt_where_clause(Cursor& c) {
  if (!c.peek_ident("where")) return NodeBox();
  NodeBox n = make_node(NodeKind::WhereClause);
  n->push(c.bump());
  // For `where T: A, {` the comma is stored, then at_pred_start refuses the brace and the loop
  // ends, so a trailing comma and a clause without predicates both pass.
  while (at_pred_start(c)) {
    QV_TRY(p, where_pred(c));
    n->push(std::move(p));
    if (!c.peek_punct(',')) break;
    n->push(c.bump());
  }
  return n;
}

ErrorOr<NodeBox> opt_for_binder(Cursor& c) {
  if (!c.peek_ident("for") || !c.peek_punct('<', 1)) return NodeBox();
  NodeBox n = make_node(NodeKind::ForBinder);
  n->push(c.bump());
  // The `<` was checked above, so on success this is a real node and can be pushed untested.
  QV_TRY(params, opt_generic_params(c));
  n->push(std::move(params));
  return n;
}

// The node is returned even when it is empty, so `T:` without bounds keeps its list. With
// allow_plus false at most one bound is read and a following `+` is left for the caller.
ErrorOr<NodeBox> type_bound_list(Cursor& c, bool allow_plus) {
  NodeBox n = make_node(NodeKind::TypeBoundList);
  if (!at_bound_start(c)) return n;
  QV_TRY(first, type_bound(c));
  n->push(std::move(first));
  while (allow_plus && c.peek_punct('+')) {
    n->push(c.bump());
    if (!at_bound_start(c)) break;  // a trailing `+` is allowed
    QV_TRY(b, type_bound(c));
    n->push(std::move(b));
  }
  return n;
}

ErrorOr<NodeBox> type_bound(Cursor& c) {
  DepthGuard guard(c);
  if (!guard.ok()) return guard.error();
  NodeBox n = make_node(NodeKind::TypeBound);
  if (c.peek_lifetime()) {
    QV_TRY(l, lifetime(c));
    n->push(std::move(l));
    return n;
  }
  if (c.peek_ident("use") && c.peek_punct('<', 1)) {
    n->push(c.bump());
    NodeBox args = make_node(NodeKind::UseBoundArgs);
    args->push(c.bump());
    QV_RETURN_IF_ERROR(angle_list_rest(c, *args, [](Cursor& c, Node& n) -> ErrorOr<Success> {
      if (c.peek_lifetime()) {
        QV_TRY(l, lifetime(c));
        n.push(std::move(l));
      } else if (c.peek_any_ident()) {
        n.push(c.bump());
      } else {
        Lookahead la(c);
        la.peek(false, "lifetime");
        la.peek(false, "identifier");
        la.peek_punct('>', "`>`");
        return la.error();
      }
      return Success{};
    }));
    n->push(std::move(args));
    return n;
  }
  if (c.peek_group(Delimiter::Parenthesis)) {
    const TokenTree& g = c.bump();
    Cursor in = c.enter(g);
    // Exactly one bound may fill the parentheses: `(?Sized)` passes, while `(A + B)` stops at the
    // `+` and reports the unexpected token.
    QV_TRY(inner, type_bound(in));
    if (!in.at_end()) return in.error("unexpected token, expected `)`");
    std::vector<Element> children;
    push_node(children, std::move(inner));
    n->push_group(g, std::move(children));
    return n;
  }
  // Modifiers and the binder, in whichever order they were written.
  for (;;) {
    // `async` of edition-2015 code may also name a trait (`async::Trait`).
    if (c.peek_punct('?') || c.peek_ident("const") ||
        (c.peek_ident("async") && !c.peek_op("::", 1))) {
      n->push(c.bump());
    } else if (c.peek_punct('~') && c.peek_ident("const", 1)) {
      // `~const` is two tokens, so both are taken here; a `~` before anything else leaves the loop
      // and fails the path test below.
      n->push(c.bump());
      n->push(c.bump());
    } else if (c.peek_ident("for") && c.peek_punct('<', 1)) {
      QV_TRY(f, opt_for_binder(c));
      n->push(std::move(f));
    } else {
      break;
    }
  }
  // With nothing consumed yet a lifetime would also have been valid, so the message names both;
  // after a modifier or binder a trait path has to follow.
  if (!at_path_start(c) && !c.peek_group(Delimiter::None)) {
    if (n->elems.empty()) return c.error_expected("trait or lifetime");
    return c.error_expected("trait");
  }
  QV_TRY(p, path(c, PathStyle::Type));
  n->push(std::move(p));
  return n;
}

}  // namespace qv::syntax
