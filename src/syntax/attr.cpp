// Attributes, visibility, identifiers, names, lifetimes, ABIs and macro invocations.
#include "syntax/parser.h"

namespace qv::syntax {

// True only if a bracket group directly follows the `#`, so `#![..]` is refused here because `!`
// stands in between. Nothing is consumed.
bool at_outer_attr(const Cursor& c) {
  return c.peek_punct('#') && c.peek_group(Delimiter::Bracket, 1);
}

bool at_inner_attr(const Cursor& c) {
  return c.peek_punct('#') && c.peek_punct('!', 1) && c.peek_group(Delimiter::Bracket, 2);
}

namespace {

// Path, then whatever follows (a delimited group, `= value`, ...) as tokens kept as written.
ErrorOr<Success> meta(Cursor& in, std::vector<Element>& out) {
  // An empty attribute fails here, since the path needs at least an identifier. `a::b(c)` yields
  // the path `a::b` and leaves `(c)` for the loop.
  QV_TRY(p, path(in, PathStyle::Mod));
  push_node(out, std::move(p));
  while (!in.at_end()) push_token(out, in.bump());
  return Success{};
}

// Tokens are consumed as they are checked, so a failure leaves the cursor part way in: for `#x`
// the `#` is already gone and the error points at `x`.
ErrorOr<NodeBox> attr(Cursor& c, bool inner) {
  NodeBox n = make_node(NodeKind::Attr);
  if (!c.peek_punct('#')) return c.error_expected_punct("`#`");
  n->push(c.bump());
  if (inner) {
    if (!c.peek_punct('!')) return c.error_expected_punct("`!`");
    n->push(c.bump());
  }
  if (!c.peek_group(Delimiter::Bracket)) return c.error_expected("square brackets");
  const TokenTree& group = c.bump();
  Cursor in = c.enter(group);
  std::vector<Element> children;
  // The parentheses are part of the test: `unsafe` without them goes to meta() like any other
  // attribute.
  if (in.peek_ident("unsafe") && in.peek_group(Delimiter::Parenthesis, 1)) {
    // `#[unsafe(no_mangle)]`: the attribute proper sits in the parentheses.
    push_token(children, in.bump());
    const TokenTree& wrapped = in.bump();
    Cursor win = in.enter(wrapped);
    std::vector<Element> wchildren;
    QV_RETURN_IF_ERROR(meta(win, wchildren));
    children.push_back(Element::of_group(wrapped, std::move(wchildren)));
    // meta() has drained only the inner cursor, so anything after the parentheses is still unread
    // here.
    if (!in.at_end()) return in.error("unexpected token, expected `]`");
  } else {
    QV_RETURN_IF_ERROR(meta(in, children));
  }
  n->push_group(group, std::move(children));
  return n;
}

}  // namespace

ErrorOr<NodeBox> outer_attr(Cursor& c) {
  return attr(c, false);
}
ErrorOr<NodeBox> inner_attr(Cursor& c) {
  return attr(c, true);
}

// The check covers both the `#` and the brackets, so outer_attr() can fail only on what is inside
// them. Attributes parsed before a failure stay in `out`.
ErrorOr<Success> outer_attrs(Cursor& c, std::vector<Element>& out) {
  while (at_outer_attr(c)) {
    QV_TRY(a, outer_attr(c));
    push_node(out, std::move(a));
  }
  return Success{};
}

ErrorOr<Success> inner_attrs(Cursor& c, std::vector<Element>& out) {
  while (at_inner_attr(c)) {
    QV_TRY(a, inner_attr(c));
    push_node(out, std::move(a));
  }
  return Success{};
}

// A null node with an ok result means there is no visibility, and the cursor has not moved.
ErrorOr<NodeBox> opt_visibility(Cursor& c) {
  // A `$vis` fragment of macro_rules arrives as an invisible group: empty, or a visibility.
  if (c.peek_group(Delimiter::None)) {
    Cursor in = c.enter(*c.peek());
    std::vector<Element> children;
    if (!in.at_end()) {
      // Parsed on a fork because the invisible group may hold something else, such as a type. In
      // that case even an error is dropped and the group stays unread for the caller.
      Cursor probe = in.fork();
      ErrorOr<NodeBox> inner = opt_visibility(probe);
      if (!inner.ok() || !*inner || !probe.at_end()) return NodeBox();
      push_node(children, std::move(inner).value());
    }
    NodeBox n = make_node(NodeKind::Visibility);
    // Only now does the cursor pass the group. An empty group still gives a node, unlike the null
    // result for no visibility.
    n->push_group(c.bump(), std::move(children));
    return n;
  }
  if (!c.peek_ident("pub")) return NodeBox();
  NodeBox n = make_node(NodeKind::Visibility);
  n->push(c.bump());
  const TokenTree* g = c.peek();
  if (!g || !g->is_group(Delimiter::Parenthesis)) return n;
  // The parentheses are read through an inner cursor while `c` stays in front of them, so each
  // early return below leaves them to the caller.
  Cursor in = c.enter(*g);
  const TokenTree* first = in.peek();
  if (!first) return n;
  std::vector<Element> children;
  // The count tells `pub(crate)` from `pub (crate::A)`, where the path is a field's type.
  if ((first->is_ident("crate") || first->is_ident("self") || first->is_ident("super")) &&
      in.remaining() == 1) {
    push_token(children, in.bump());
  } else if (first->is_ident("in")) {
    // No type starts with `in`, so from here on a mismatch is an error and not a reason to back
    // off.
    push_token(children, in.bump());
    QV_TRY(p, path(in, PathStyle::Mod));
    push_node(children, std::move(p));
    if (!in.at_end()) return in.error("unexpected token, expected `)`");
  } else {
    // `pub (u8)` in a tuple struct: the group is the field's type, not ours.
    return n;
  }
  n->push_group(c.bump(), std::move(children));
  return n;
}

// On failure the cursor stays where it was.
ErrorOr<TokenTree> ident(Cursor& c) {
  const TokenTree* t = c.peek();
  if (!t || !t->is_ident()) return c.error_expected("identifier");
  if (!is_name_ident(*t)) return c.error("expected identifier, found keyword `" + t->text() + "`");
  return c.bump();
}

ErrorOr<NodeBox> name(Cursor& c) {
  // Checked here rather than through ident(): the token goes into the node as it is read,
  // without travelling through an ErrorOr on the way.
  const TokenTree* t = c.peek();
  // ident() applies the same test and so is bound to fail here; it is called only for its error
  // message.
  if (!t || !is_name_ident(*t)) return ident(c).error();
  NodeBox n = make_node(NodeKind::Name);
  n->push(c.bump());
  return n;
}

ErrorOr<NodeBox> lifetime(Cursor& c) {
  if (!c.peek_lifetime()) return c.error_expected("lifetime");
  NodeBox n = make_node(NodeKind::Lifetime);
  // A lifetime is two tokens, the apostrophe and the identifier.
  n->push(c.bump());
  n->push(c.bump());
  return n;
}

ErrorOr<NodeBox> opt_abi(Cursor& c) {
  if (!c.peek_ident("extern")) return NodeBox();
  NodeBox n = make_node(NodeKind::Abi);
  n->push(c.bump());
  const TokenTree* t = c.peek();
  // Only a plain or raw string counts as the ABI name. In `extern fn` the node holds just
  // `extern`.
  if (t && t->is_literal() && !t->text().empty() && (t->text()[0] == '"' || t->text()[0] == 'r'))
    n->push(c.bump());
  return n;
}

// Takes over a path the caller has already parsed and continues at the `!`.
ErrorOr<NodeBox> macro_call_rest(Cursor& c, NodeBox p) {
  if (!c.peek_punct('!')) return c.error_expected_punct("`!`");
  NodeBox n = make_node(NodeKind::MacroCall);
  n->push(std::move(p));
  n->push(c.bump());
  const TokenTree* g = c.peek();
  // An invisible group is refused too: the arguments need visible delimiters. They are kept as one
  // unparsed token tree.
  if (!g || !g->is_group() || g->delimiter() == Delimiter::None)
    return c.error_expected("one of: `(`, `[`, `{`");
  n->push(c.bump());
  return n;
}

}  // namespace qv::syntax
