// Patterns. An identifier alone is a binding (PatIdent) unless `::`, `(`, `{`, `!` or a
// range operator follows it, which makes it a path, as the compiler decides.
#include "syntax/parser.h"

namespace qv::syntax {
namespace {

// These words can start a path but can't bind, so at_ident_pat, which asks is_name_ident alone,
// leaves a lone `Self` to path_pat.
bool is_path_keyword(const std::string& s) {
  return s == "self" || s == "Self" || s == "super" || s == "crate";
}

// True for a plain name too, so a caller that also accepts bindings has to test at_ident_pat
// first. Range bounds use it directly, because a name there can't bind.
bool at_path_pat(const Cursor& c) {
  const TokenTree* t = c.peek();
  if (!t) return false;
  if (t->is_punct('<') || c.peek_op("::")) return true;
  return t->is_ident() && (is_name_ident(*t) || is_path_keyword(t->text()));
}

// `..=`, `...` (the old spelling) or `..`.
void push_pat_range_op(Node& n, Cursor& c) {
  // Each character is its own token, so the operator's length is the number of bumps. The
  // three-character forms are tested first because they also begin with `..`.
  size_t len = c.peek_op("..=") || c.peek_op("...") ? 3 : 2;
  for (size_t i = 0; i < len; ++i) n.push(c.bump());
}

// A `-` counts only with a literal right behind it.
bool at_lit(const Cursor& c) {
  return c.peek_literal() || c.peek_ident("true") || c.peek_ident("false") ||
         (c.peek_punct('-') && c.peek_literal(1));
}

// Whether a range bound follows (a range pattern may leave out its upper end).
bool at_bound(const Cursor& c) {
  return at_lit(c) || at_path_pat(c) || c.peek_group(Delimiter::None);
}

// Call only when at_lit holds: after the optional `-`, the next token is taken as the literal
// unchecked.
ErrorOr<NodeBox> lit_pat(Cursor& c) {
  NodeBox n = make_node(NodeKind::PatLit);
  if (c.peek_punct('-')) n->push(c.bump());
  n->push(c.bump());
  return n;
}

// Parses inside an entered cursor while `c` already stands past the group, so a failed attempt
// needs no rewinding and the fallback can push the whole group.
ErrorOr<NodeBox> group_pat(Cursor& c) {
  const TokenTree& g = c.bump();
  NodeBox n = make_node(NodeKind::PatGroup);
  Cursor in = c.enter(g);
  if (!in.at_end()) {
    auto p = pattern(in);
    // Other errors lead to the fallback below, but hitting the depth limit must stop the parse;
    // otherwise overly deep invisible groups would be accepted as raw tokens.
    if (!p && is_nesting_error(p.error())) return std::move(p).error();
    if (p && in.at_end()) {
      std::vector<Element> children;
      push_node(children, std::move(p).value());
      n->push_group(g, std::move(children));
      return n;
    }
  }
  // Not a pattern (say, an expression fragment): kept as written.
  n->push(g);
  return n;
}

// Expects at_bound to hold. It never looks for a range operator after the bound, so an upper bound
// can't start a second range.
ErrorOr<NodeBox> bound(Cursor& c) {
  if (at_lit(c)) return lit_pat(c);
  if (c.peek_group(Delimiter::None)) return group_pat(c);
  QV_TRY(p, qualified_path(c, PathStyle::Expr));
  NodeBox n = make_node(NodeKind::PatPath);
  n->push(std::move(p));
  return n;
}

// `lo..=hi`, `lo...hi`, `lo..hi`, `lo..`, the lower bound already parsed.
ErrorOr<NodeBox> range_rest(Cursor& c, NodeBox lo) {
  NodeBox n = make_node(NodeKind::PatRange);
  if (lo) n->push(std::move(lo));
  push_pat_range_op(*n, c);
  if (at_bound(c)) {
    QV_TRY(hi, bound(c));
    n->push(std::move(hi));
  }
  return n;
}

// `..` also matches the start of `..=` and `...`, so one test covers the three operators. Without
// one, `lo` comes back unchanged.
ErrorOr<NodeBox> with_range(Cursor& c, NodeBox lo) {
  if (c.peek_op("..")) return range_rest(c, std::move(lo));
  return lo;
}

// Comma-separated patterns up to the end of a group; counts them and notes a trailing comma.
ErrorOr<bool> pat_list(Cursor& in, std::vector<Element>& out, size_t* count = nullptr) {
  size_t n = 0;
  bool trailing = false;
  while (!in.at_end()) {
    QV_TRY(p, pattern(in));
    push_node(out, std::move(p));
    ++n;
    trailing = false;
    if (in.at_end()) break;
    // In `(a b)` the error lands on `b`, the token standing where the comma should be.
    if (!in.peek_punct(',')) return in.error_expected_punct("`,`");
    push_token(out, in.bump());
    trailing = true;
  }
  if (count) *count = n;
  return trailing;
}

ErrorOr<NodeBox> paren_pat(Cursor& c) {
  const TokenTree& g = c.bump();
  Cursor in = c.enter(g);
  std::vector<Element> children;
  size_t count = 0;
  // Both results are needed to tell `(a)` from `(a,)`: each holds one pattern, but only the second
  // has a trailing comma and is a tuple. `()` has a count of 0, which also makes a tuple and keeps
  // children[0] from being read on an empty list.
  QV_TRY(trailing, pat_list(in, children, &count));
  // `(..)` is a tuple pattern, `(p)` a parenthesised one.
  bool paren = count == 1 && !trailing && !children[0].is_node(NodeKind::PatRest);
  NodeBox n = make_node(paren ? NodeKind::PatParen : NodeKind::PatTuple);
  n->push_group(g, std::move(children));
  return n;
}

// `ref mut name`, `ref name`, `mut name`, `name`, and `@ subpattern`.
ErrorOr<NodeBox> ident_pat(Cursor& c) {
  NodeBox n = make_node(NodeKind::PatIdent);
  if (c.peek_ident("ref")) n->push(c.bump());
  if (c.peek_ident("mut")) n->push(c.bump());
  QV_TRY(nm, name(c));
  n->push(std::move(nm));
  if (c.peek_punct('@')) {
    n->push(c.bump());
    // Alternatives are left to the caller, so `x @ A | B` splits into `x @ A` and `B`.
    QV_TRY(sub, pattern_no_top_alt(c));
    n->push(std::move(sub));
  }
  return n;
}

// The path is already parsed and the next token must be the brace group. Fields and commas are
// gathered first and attached together with the group's delimiters at the end.
ErrorOr<NodeBox> struct_pat(Cursor& c, NodeBox path) {
  const TokenTree& g = c.bump();
  Cursor in = c.enter(g);
  std::vector<Element> children;
  while (!in.at_end()) {
    std::vector<Element> attrs;
    QV_RETURN_IF_ERROR(outer_attrs(in, attrs));
    // The rest marker becomes two bare tokens among the children, not a PatField, and any
    // attributes before it are placed ahead of them. Nothing may follow it, not even a comma: `S {
    // .., a }` fails at the comma.
    if (in.peek_op("..") && !in.peek_op("..=")) {
      for (Element& a : attrs) children.push_back(std::move(a));
      push_token(children, in.bump());
      push_token(children, in.bump());
      if (!in.at_end()) return in.error_expected_punct("`}`");
      break;
    }
    NodeBox f = make_node(NodeKind::PatField);
    for (Element& a : attrs) f->elems.push_back(std::move(a));
    const TokenTree* t = in.peek();
    // A name or a tuple index such as `0` followed by a single `:` takes a full pattern. The `::`
    // test keeps a path separator from passing for that colon.
    bool named =
        t && (t->is_ident() || t->is_literal()) && in.peek_punct(':', 1) && !in.peek_op("::", 1);
    if (named) {
      f->push(in.bump());
      f->push(in.bump());
      QV_TRY(p, pattern(in));
      f->push(std::move(p));
    } else {
      // Shorthand: the field name is itself the binding, so `ref mut b` is read by the same code
      // as a binding outside a struct.
      QV_TRY(p, ident_pat(in));
      f->push(std::move(p));
    }
    push_node(children, std::move(f));
    if (in.at_end()) break;
    if (!in.peek_punct(',')) return in.error_expected_punct("`,`");
    push_token(children, in.bump());
  }
  NodeBox n = make_node(NodeKind::PatStruct);
  n->push(std::move(path));
  n->push_group(g, std::move(children));
  return n;
}

// A path, then a macro call, a tuple struct, a struct, a range or nothing more.
ErrorOr<NodeBox> path_pat(Cursor& c) {
  // In Expr style, generic arguments are read only after `::`, as in `a::b::<T>::C`; a bare `<` is
  // left alone.
  QV_TRY(p, qualified_path(c, PathStyle::Expr));
  const TokenTree* g = c.peek(1);
  if (c.peek_punct('!') && g && g->is_group() && g->delimiter() != Delimiter::None) {
    QV_TRY(mac, macro_call_rest(c, std::move(p)));
    NodeBox n = make_node(NodeKind::PatMacro);
    n->push(std::move(mac));
    return n;
  }
  if (c.peek_group(Delimiter::Parenthesis)) {
    const TokenTree& args = c.bump();
    Cursor in = c.enter(args);
    std::vector<Element> children;
    QV_RETURN_IF_ERROR(pat_list(in, children));
    NodeBox n = make_node(NodeKind::PatTupleStruct);
    n->push(std::move(p));
    n->push_group(args, std::move(children));
    return n;
  }
  if (c.peek_group(Delimiter::Brace)) return struct_pat(c, std::move(p));
  NodeBox n = make_node(NodeKind::PatPath);
  n->push(std::move(p));
  // Only a bare path can be a lower bound; the macro, tuple struct and struct forms have returned
  // by now.
  return with_range(c, std::move(n));
}

// An identifier that binds: not followed by what makes it a path or a range bound.
bool at_ident_pat(const Cursor& c) {
  const TokenTree* t = c.peek();
  if (!t || !t->is_ident()) return false;
  if (!is_name_ident(*t)) return false;
  // With `x..=1` or `x..` the name is a range bound, so it goes to path_pat, which handles the
  // operator.
  if (c.peek_op("::", 1) || c.peek_op("..", 1)) return false;
  if (c.peek_group(Delimiter::Parenthesis, 1) || c.peek_group(Delimiter::Brace, 1)) return false;
  const TokenTree* g = c.peek(2);
  // A `!` alone doesn't make a macro; a visible group must follow it, the same condition path_pat
  // uses.
  return !(c.peek_punct('!', 1) && g && g->is_group() && g->delimiter() != Delimiter::None);
}

}  // namespace

ErrorOr<NodeBox> pattern(Cursor& c) {
  // The alternatives' node is made only when there are alternatives: most patterns are one.
  NodeBox n;
  // `||` is one operator here, not an empty alternative, so it isn't consumed as a leading bar.
  bool leading = c.peek_punct('|') && !c.peek_op("||");
  if (leading) {
    n = make_node(NodeKind::PatOr);
    n->push(c.bump());
  }
  QV_TRY(first, pattern_no_top_alt(c));
  // A leading bar forces a PatOr even for one alternative: `| A` gives PatOr, `A` gives the bare
  // pattern.
  if (!leading && !(c.peek_punct('|') && !c.peek_op("||") && !c.peek_op("|="))) return first;
  if (!n) n = make_node(NodeKind::PatOr);
  n->push(std::move(first));
  while (c.peek_punct('|') && !c.peek_op("||") && !c.peek_op("|=")) {
    n->push(c.bump());
    QV_TRY(alt, pattern_no_top_alt(c));
    n->push(std::move(alt));
  }
  return n;
}

ErrorOr<NodeBox> pattern_no_top_alt(Cursor& c) {
  // Nested patterns of each kind (parentheses, slices, references, `@`, invisible groups) come
  // back through this function, so guarding it here bounds the recursion for them all.
  DepthGuard guard(c);
  if (!guard.ok()) return guard.error();
  const TokenTree* t = c.peek();
  if (!t) return c.error_expected("pattern");

  if (c.peek_ident("_")) {
    NodeBox n = make_node(NodeKind::PatWild);
    n->push(c.bump());
    return n;
  }
  if (c.peek_op("..")) {
    // `..=hi` (and `..hi`) or the rest pattern `..`.
    Cursor after = c.fork();
    // Steps over the two dots on a fork, so that `c` is still at the operator when range_rest
    // reads it.
    after.bump();
    after.bump();
    // `..5` has a bound after the dots and is a range; the `..` in `[a, ..]` has none and is a
    // rest pattern.
    if (c.peek_op("..=") || (!c.peek_op("...") && at_bound(after))) return range_rest(c, NodeBox());
    NodeBox n = make_node(NodeKind::PatRest);
    n->push(c.bump());
    n->push(c.bump());
    return n;
  }
  if (c.peek_punct('&')) {
    // `&&p` arrives as two puncts: two references.
    NodeBox outer;
    // Only the first `&` goes to the outer node. A following `mut` therefore belongs to the inner
    // one: `&&mut x` is a reference to a mutable reference.
    if (c.peek_op("&&")) {
      outer = make_node(NodeKind::PatRef);
      outer->push(c.bump());
    }
    NodeBox n = make_node(NodeKind::PatRef);
    n->push(c.bump());
    if (c.peek_ident("mut")) n->push(c.bump());
    QV_TRY(inner, pattern_no_top_alt(c));
    n->push(std::move(inner));
    if (!outer) return n;
    outer->push(std::move(n));
    return outer;
  }
  if (t->is_group(Delimiter::Parenthesis)) return paren_pat(c);
  if (t->is_group(Delimiter::Bracket)) {
    const TokenTree& g = c.bump();
    Cursor in = c.enter(g);
    std::vector<Element> children;
    QV_RETURN_IF_ERROR(pat_list(in, children));
    NodeBox n = make_node(NodeKind::PatSlice);
    n->push_group(g, std::move(children));
    return n;
  }
  if (t->is_group(Delimiter::None)) {
    QV_TRY(g, group_pat(c));
    // An invisible group can hold a lower bound, such as a macro's expression fragment before
    // `..=`.
    return with_range(c, std::move(g));
  }
  if (c.peek_ident("const") && c.peek_group(Delimiter::Brace, 1)) {
    NodeBox n = make_node(NodeKind::PatConstBlock);
    n->push(c.bump());
    QV_TRY(b, block(c));
    n->push(std::move(b));
    return n;
  }
  if (at_lit(c)) {
    QV_TRY(lit, lit_pat(c));
    return with_range(c, std::move(lit));
  }
  // Must come before at_path_pat, which accepts any plain name and would turn each binding into a
  // PatPath.
  if (c.peek_ident("ref") || c.peek_ident("mut") || at_ident_pat(c)) return ident_pat(c);
  if (at_path_pat(c)) return path_pat(c);
  return c.error_expected("pattern");
}

}  // namespace qv::syntax
