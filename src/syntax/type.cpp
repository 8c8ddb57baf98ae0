// Types: every form of the type grammar, bare trait objects of older code included.
#include "syntax/parser.h"

namespace qv::syntax {

namespace {

// Multi-character operators arrive as separate punctuation tokens, so `->` is 2 and `...` is 3.
// Nothing is checked here: the caller must have peeked the whole operator first.
void push_type_op(Node& n, Cursor& c, size_t len) {
  for (size_t i = 0; i < len; ++i) n.push(c.bump());
}

// Expects `->` already peeked. With `allow_plus` false a `+` after the returned type stays unread
// for whoever parses the surrounding type; with true it joins that type's bounds.
ErrorOr<NodeBox> ret_type(Cursor& c, bool allow_plus) {
  NodeBox n = make_node(NodeKind::RetType);
  push_type_op(*n, c, 2);
  QV_TRY(t, type(c, TypeOptions{allow_plus}));
  n->push(std::move(t));
  return n;
}

// The error for leftovers in a group: the separator or the end that was expected.
Diagnostic separator_or_end(const Cursor& in, char sep, char close) {
  // Both peeks are expected to miss; they are made so that the lookahead records the two
  // alternatives. For `(u8 u8)` the cursor is on the second `u8` and the message becomes "expected
  // `,` or `)`".
  Lookahead la(in);
  std::string s = std::string("`") + sep + "`";
  std::string e = std::string("`") + close + "`";
  la.peek_punct(sep, s);
  la.peek_punct(close, e);
  return la.error();
}

// The parentheses are one token tree, so they are consumed at once and the contents are read
// through a cursor of their own. An error inside is returned after `c` has already moved past the
// group.
ErrorOr<NodeBox> paren_or_tuple_type(Cursor& c) {
  const TokenTree& g = c.bump();
  Cursor in = c.enter(g);
  std::vector<Element> children;
  bool comma = false;
  while (!in.at_end()) {
    // Default options apply again inside the parentheses, which is why `&(A + B)` accepts a `+`
    // that `&` itself refuses.
    QV_TRY(t, type(in));
    push_node(children, std::move(t));
    if (in.at_end()) break;
    if (!in.peek_punct(',')) return separator_or_end(in, ',', ')');
    push_token(children, in.bump());
    comma = true;
  }
  // `(u8)` has one child and is a TypeParen. `(u8,)` has two, the type and its comma, and `()` has
  // none, so both are tuples.
  NodeBox n = make_node(children.size() == 1 && !comma ? NodeKind::TypeParen : NodeKind::TypeTuple);
  n->push_group(g, std::move(children));
  return n;
}

// Starts out as a slice and becomes an array only once `;` and a length have been read. An empty
// `[]` fails in the element's own parse.
ErrorOr<NodeBox> slice_or_array(Cursor& c) {
  const TokenTree& g = c.bump();
  Cursor in = c.enter(g);
  std::vector<Element> children;
  QV_TRY(elem, type(in));
  push_node(children, std::move(elem));
  NodeKind kind = NodeKind::TypeSlice;
  if (!in.at_end()) {
    if (!in.peek_punct(';')) return separator_or_end(in, ';', ']');
    push_token(children, in.bump());
    QV_TRY(len, expr(in));
    push_node(children, std::move(len));
    if (!in.at_end()) return in.error("unexpected token, expected `]`");
    kind = NodeKind::TypeArray;
  }
  NodeBox n = make_node(kind);
  n->push_group(g, std::move(children));
  return n;
}

// `$t:ty` from a macro: its contents as a type, or the group kept whole when they are not.
ErrorOr<NodeBox> type_group(Cursor& c) {
  const TokenTree& g = c.bump();
  NodeBox n = make_node(NodeKind::TypeGroup);
  Cursor in = c.enter(g);
  auto t = type(in);
  // Success alone is not enough: in `u8 u8` the first type parses but a token is left over, and
  // accepting it would drop that token. The parse error, if any, is discarded and the group is
  // kept whole instead.
  if (t.ok() && in.at_end()) {
    std::vector<Element> children;
    push_node(children, std::move(t).value());
    n->push_group(g, std::move(children));
  } else {
    n->push(g);
  }
  return n;
}

ErrorOr<NodeBox> fn_ptr_param(Cursor& in) {
  NodeBox p = make_node(NodeKind::FnPtrParam);
  QV_RETURN_IF_ERROR(outer_attrs(in, p->elems));
  if (in.peek_op("...")) {
    push_type_op(*p, in, 3);
    return p;
  }
  // A name needs a lone `:` after it. Without the `::` test the type `a::B` would be taken for a
  // parameter named `a`.
  if (in.peek_any_ident() && in.peek_punct(':', 1) && !in.peek_op("::", 1)) {
    if (in.peek_ident("_")) {
      p->push(in.bump());
    } else {
      QV_TRY(nm, name(in));
      p->push(std::move(nm));
    }
    p->push(in.bump());
  }
  QV_TRY(t, type(in));
  p->push(std::move(t));
  return p;
}

// [ForBinder] [`unsafe`] [Abi] `fn` ( params ) [RetType]; the binder already read, if any.
ErrorOr<NodeBox> fn_ptr(Cursor& c, NodeBox binder) {
  // The caller may have come here on `unsafe` or `extern` alone, so `fn` is still unproven and is
  // checked below: `unsafe u8` fails at `u8`. A null binder means there was no `for<...>`.
  NodeBox n = make_node(NodeKind::TypeFnPtr);
  if (binder) n->push(std::move(binder));
  if (c.peek_ident("unsafe")) n->push(c.bump());
  QV_TRY(abi, opt_abi(c));
  if (abi) n->push(std::move(abi));
  if (!c.peek_ident("fn")) return c.error_expected("`fn`");
  n->push(c.bump());
  if (!c.peek_group(Delimiter::Parenthesis)) return c.error_expected("`(`");
  const TokenTree& g = c.bump();
  Cursor in = c.enter(g);
  std::vector<Element> children;
  while (!in.at_end()) {
    QV_TRY(p, fn_ptr_param(in));
    push_node(children, std::move(p));
    if (in.at_end()) break;
    if (!in.peek_punct(',')) return separator_or_end(in, ',', ')');
    push_token(children, in.bump());
  }
  n->push_group(g, std::move(children));
  if (c.peek_op("->")) {
    // No `+` in the result: in `fn() -> A + B` the pointer type ends after `A`.
    QV_TRY(r, ret_type(c, false));
    n->push(std::move(r));
  }
  return n;
}

// `impl Bounds`, `dyn Bounds`: the keyword, then at least one bound.
ErrorOr<NodeBox> keyword_bounds(Cursor& c, NodeKind kind, bool allow_plus) {
  NodeBox n = make_node(kind);
  n->push(c.bump());
  QV_TRY(bounds, type_bound_list(c, allow_plus));
  // type_bound_list may return an empty list without an error, so a lone `impl` has to be rejected
  // here.
  if (bounds->elems.empty()) return c.error_expected("trait or lifetime");
  n->push(std::move(bounds));
  return n;
}

// A bare trait object, `Trait + Send` without `dyn`, whose first bound `first` is already
// read (or, when null, is read here).
ErrorOr<NodeBox> bare_trait_object(Cursor& c, NodeBox first, bool allow_plus) {
  NodeBox list;
  if (first) {
    list = make_node(NodeKind::TypeBoundList);
    list->push(std::move(first));
    // The list already holds `first`, so the bounds after `+` may be empty and a trailing `+` is
    // accepted. They are moved over one by one to keep a single flat list instead of a list within
    // a list.
    if (allow_plus && c.peek_punct('+')) {
      list->push(c.bump());
      QV_TRY(rest, type_bound_list(c, true));
      for (Element& e : rest->elems) list->elems.push_back(std::move(e));
    }
  } else {
    QV_TRY(l, type_bound_list(c, allow_plus));
    if (l->elems.empty()) return c.error_expected("type");
    list = std::move(l);
  }
  // Same kind as `dyn Bounds`, but with no keyword token: here the first element is the bound list
  // itself.
  NodeBox n = make_node(NodeKind::TypeDynTrait);
  n->push(std::move(list));
  return n;
}

// Lets path_type turn a path it has already read into the first bound of a bare trait object, with
// no need to rewind the cursor.
NodeBox bound_of(NodeBox path) {
  NodeBox bound = make_node(NodeKind::TypeBound);
  bound->push(std::move(path));
  return bound;
}

bool path_has_qself(const Node& p) {
  return p.child(NodeKind::QualifiedSelf) != nullptr;
}

// Whether the `dyn` ahead opens a trait object: bounds follow it. Otherwise it is an
// edition-2015 name (`Box<dyn>`), as the compiler reads it there. `dyn ::a::Trait` is a
// trait object: macros write it so (`dyn ::core::future::Future`), and the tokens cannot tell
// it from the edition-2015 path `dyn::Trait`, which is rare in type position.
bool at_dyn_bounds(const Cursor& c) {
  // Looks ahead on a fork, so `dyn` is still unread for whichever branch of type() takes it.
  Cursor after = c.fork();
  after.bump();
  return after.peek_op("::") || at_bound_start(after);
}

ErrorOr<NodeBox> path_type(Cursor& c, TypeOptions o) {
  QV_TRY(p, qualified_path(c, PathStyle::Type));
  // A macro call needs a visible group after `!`. Otherwise the `!` is left unread and the path
  // stands as a plain type. A path starting with `<T as Tr>` can name neither a macro nor a bound,
  // hence the test here and below.
  if (c.peek_punct('!') && !path_has_qself(*p)) {
    const TokenTree* g = c.peek(1);
    if (g && g->is_group() && g->delimiter() != Delimiter::None) {
      QV_TRY(m, macro_call_rest(c, std::move(p)));
      NodeBox n = make_node(NodeKind::TypeMacro);
      n->push(std::move(m));
      return n;
    }
  }
  if (o.allow_plus && c.peek_punct('+') && !path_has_qself(*p))
    return bare_trait_object(c, bound_of(std::move(p)), true);
  NodeBox n = make_node(NodeKind::TypePath);
  n->push(std::move(p));
  return n;
}

}  // namespace

ErrorOr<NodeBox> type(Cursor& c, TypeOptions o) {
  // Nested types recurse through this function, so the depth is checked before anything is read
  // and long input such as `&&&&...` ends in an error, not a stack overflow.
  DepthGuard guard(c);
  if (!guard.ok()) return guard.error();
  const TokenTree* t = c.peek();
  if (!t) return c.error_expected("type");
  if (t->is_group()) {
    switch (t->delimiter()) {
      case Delimiter::Parenthesis:
        return paren_or_tuple_type(c);
      case Delimiter::Bracket:
        return slice_or_array(c);
      case Delimiter::None:
        return type_group(c);
      case Delimiter::Brace:
        return c.error_expected("type");
    }
  }
  if (t->is_punct()) {
    switch (t->punct_char()) {
      case '!': {
        NodeBox n = make_node(NodeKind::TypeNever);
        n->push(c.bump());
        return n;
      }
      // Punctuation is read one character at a time, so `&&T` becomes a TypeRef within a TypeRef.
      // The lifetime must come before `mut`.
      case '&': {
        NodeBox n = make_node(NodeKind::TypeRef);
        n->push(c.bump());
        if (c.peek_lifetime()) {
          QV_TRY(l, lifetime(c));
          n->push(std::move(l));
        }
        if (c.peek_ident("mut")) n->push(c.bump());
        // Fixed to false whatever the caller passed: `&dyn A + B` ends before the `+`.
        QV_TRY(inner, type(c, TypeOptions{false}));
        n->push(std::move(inner));
        return n;
      }
      case '*': {
        NodeBox n = make_node(NodeKind::TypePtr);
        n->push(c.bump());
        // Trying both keywords on one lookahead makes `*u8` report "expected `const` or `mut`".
        // Once past the check, the next token is one of the two.
        Lookahead la(c);
        if (!la.peek_ident("const", "`const`") && !la.peek_ident("mut", "`mut`")) return la.error();
        n->push(c.bump());
        QV_TRY(inner, type(c, TypeOptions{false}));
        n->push(std::move(inner));
        return n;
      }
      case '<':
        return path_type(c, o);
      case ':':
        if (c.peek_op("::")) return path_type(c, o);
        break;
      case '\'':
        // The null first bound makes bare_trait_object read the whole list, starting at this
        // lifetime.
        if (c.peek_lifetime()) return bare_trait_object(c, NodeBox(), o.allow_plus);
        break;
      case '?':
        return bare_trait_object(c, NodeBox(), o.allow_plus);
      default:
        break;
    }
    return c.error_expected("type");
  }
  if (t->is_ident()) {
    if (c.peek_ident("_")) {
      NodeBox n = make_node(NodeKind::TypeInfer);
      n->push(c.bump());
      return n;
    }
    // Keywords are tested before at_path_start, so that path parsing is only the last resort for
    // an identifier.
    if (c.peek_ident("fn") || c.peek_ident("unsafe") || c.peek_ident("extern"))
      return fn_ptr(c, NodeBox());
    if (c.peek_ident("for") && c.peek_punct('<', 1)) {
      // Read once, then either a function pointer or a bound of a bare trait object.
      QV_TRY(binder, opt_for_binder(c));
      if (c.peek_ident("fn") || c.peek_ident("unsafe") || c.peek_ident("extern"))
        return fn_ptr(c, std::move(binder));
      QV_TRY(rest, type_bound(c));
      // The binder was consumed before type_bound ran, so the bound is rebuilt with the binder in
      // front and the remaining elements moved in after it.
      NodeBox bound = make_node(NodeKind::TypeBound);
      bound->push(std::move(binder));
      for (Element& e : rest->elems) bound->elems.push_back(std::move(e));
      return bare_trait_object(c, std::move(bound), o.allow_plus);
    }
    if (c.peek_ident("impl")) return keyword_bounds(c, NodeKind::TypeImplTrait, o.allow_plus);
    // A `dyn` with no bounds after it falls through to the path test below.
    if (c.peek_ident("dyn") && at_dyn_bounds(c))
      return keyword_bounds(c, NodeKind::TypeDynTrait, o.allow_plus);
    if (at_path_start(c)) return path_type(c, o);
  }
  return c.error_expected("type");
}

// A missing `->` is no error and gives a null box, which callers must test for. Unlike the result
// of a function pointer, this one may contain `+`.
ErrorOr<NodeBox> opt_ret_type(Cursor& c) {
  if (!c.peek_op("->")) return NodeBox();
  return ret_type(c, true);
}

}  // namespace qv::syntax
