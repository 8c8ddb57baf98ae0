// Statements and the contents of blocks.
//
// A statement is a `let`, an item, a macro invocation, an expression (with or without `;`),
// or a lone `;`. Where a statement ends follows the compiler: a block-like expression (`if`,
// `match`, a block, a loop) at the start of a statement ends it without `;`, so `if a {} -1`
// is two statements; a braced macro call is a statement unless `.` or `?` follows it.
#include "syntax/parser.h"

namespace qv::syntax {
namespace {

// `a::b!` followed by a delimited group: a macro invocation (and not `a != b`, nor
// `while !(x) {}`: a keyword names no macro, though a path may start at `crate` or `self`).
bool at_macro_call(const Cursor& c) {
  size_t i = 0;
  if (c.peek_op("::")) i += 2;
  for (;;) {
    const TokenTree* t = c.peek(i);
    if (!t || !t->is_ident()) return false;
    std::string_view s = t->text();
    bool path_start = i == 0 && (s == "crate" || s == "self" || s == "super" || s == "Self");
    // Edition-2015 names count: `try!(..)` is a macro call there.
    if (!is_name_ident(*t) && !(path_start && c.peek_op("::", i + 1)) &&
        !(s == "super" && c.peek_op("::", i + 1)))
      return false;
    ++i;
    if (!c.peek_op("::", i)) break;
    i += 2;
  }
  if (!c.peek_punct('!', i)) return false;
  const TokenTree* g = c.peek(i + 1);
  return g && g->is_group() && g->delimiter() != Delimiter::None;
}

NodeBox with_attrs(NodeKind kind, std::vector<Element>& attrs) {
  NodeBox n = make_node(kind);
  for (Element& a : attrs) n->elems.push_back(std::move(a));
  attrs.clear();
  return n;
}

ErrorOr<NodeBox> let_stmt(Cursor& c, std::vector<Element>& attrs) {
  NodeBox n = with_attrs(NodeKind::StmtLet, attrs);
  n->push(c.bump());  // `let`
  QV_TRY(pat, pattern(c));
  n->push(std::move(pat));
  if (c.peek_punct(':') && !c.peek_op("::")) {
    n->push(c.bump());
    QV_TRY(ty, type(c));
    n->push(std::move(ty));
  }
  if (c.peek_punct('=') && !c.peek_op("==") && !c.peek_op("=>")) {
    n->push(c.bump());
    QV_TRY(init, expr(c));
    n->push(std::move(init));
    if (c.peek_ident("else")) {
      n->push(c.bump());
      if (!c.peek_group(Delimiter::Brace)) return c.error_expected("curly braces");
      QV_TRY(els, block(c));
      n->push(std::move(els));
    }
  }
  if (!c.peek_punct(';')) return c.error_expected_punct("`;`");
  n->push(c.bump());
  return n;
}

// An expression statement, `expr` already parsed: `;`, the end of the block, or a block-like
// expression end it.
ErrorOr<NodeBox> expr_stmt_rest(Cursor& c, NodeBox n, NodeBox e) {
  bool block_like = is_block_like(*e);
  n->push(std::move(e));
  if (c.peek_punct(';')) {
    n->push(c.bump());
  } else if (!c.at_end() && !block_like) {
    return c.error_expected_punct("`;`");
  }
  return n;
}

// An invisible group in statement position, as macro_rules makes of `$s:stmt`, `$i:item`
// or `$e:expr`: an expression when its contents are one, else kept as one opaque token, a
// statement of its own that needs no `;` (`$i` holding `struct S;`, then `let x = 1;`).
ErrorOr<NodeBox> group_stmt(Cursor& c, std::vector<Element>& attrs) {
  Cursor f = c.fork();
  auto e = expr(f, ExprRestrictions{false, true});
  // The expression reader keeps contents that are no expression as an opaque ExprGroup.
  bool opaque = e && (*e)->kind == NodeKind::ExprGroup && (*e)->elems.size() == 1 &&
                (*e)->elems[0].is_token();
  if (e && !opaque) {
    c.advance_to(f);
    return expr_stmt_rest(c, with_attrs(NodeKind::StmtExpr, attrs), std::move(e).value());
  }
  NodeBox verbatim = with_attrs(NodeKind::ItemVerbatim, attrs);
  verbatim->push(c.bump());
  NodeBox n = make_node(NodeKind::StmtItem);
  n->push(std::move(verbatim));
  return n;
}

}  // namespace

ErrorOr<NodeBox> stmt(Cursor& c) {
  DepthGuard guard(c);
  if (!guard.ok()) return guard.error();

  std::vector<Element> attrs;
  QV_RETURN_IF_ERROR(outer_attrs(c, attrs));

  if (c.peek_punct(';')) {
    if (!attrs.empty()) return c.error("expected statement after outer attribute");
    NodeBox n = make_node(NodeKind::StmtEmpty);
    n->push(c.bump());
    return n;
  }
  if (c.at_end() && !attrs.empty()) return c.error("expected statement after outer attribute");
  if (c.peek_ident("let")) return let_stmt(c, attrs);

  if (at_item_start(c)) {
    QV_TRY(it, item(c, std::move(attrs)));
    NodeBox n = make_node(NodeKind::StmtItem);
    n->push(std::move(it));
    return n;
  }

  if (c.peek_group(Delimiter::None)) return group_stmt(c, attrs);

  if (at_macro_call(c)) {
    Cursor f = c.fork();
    QV_TRY(p, path(f, PathStyle::Mod));
    QV_TRY(mac, macro_call_rest(f, std::move(p)));
    // The macro's arguments are its last element, a group kept as written.
    bool braces = !mac->elems.empty() && mac->elems.back().token.is_group(Delimiter::Brace);
    bool is_stmt =
        f.at_end() || f.peek_punct(';') || (braces && !f.peek_punct('.') && !f.peek_punct('?'));
    if (is_stmt) {
      c.advance_to(f);
      NodeBox n = with_attrs(NodeKind::StmtMacro, attrs);
      n->push(std::move(mac));
      if (c.peek_punct(';')) n->push(c.bump());
      return n;
    }
    // `m!(..).method()`, `m![..] + 1`: the macro call starts an expression, which then runs
    // on without the statement restriction, as the compiler reads it.
    QV_TRY(e, expr(c));
    return expr_stmt_rest(c, with_attrs(NodeKind::StmtExpr, attrs), std::move(e));
  }

  QV_TRY(e, expr(c, ExprRestrictions{false, true}));
  return expr_stmt_rest(c, with_attrs(NodeKind::StmtExpr, attrs), std::move(e));
}

ErrorOr<Success> block_contents(Cursor& c, std::vector<Element>& out) {
  QV_RETURN_IF_ERROR(inner_attrs(c, out));
  while (!c.at_end()) {
    QV_TRY(s, stmt(c));
    push_node(out, std::move(s));
  }
  return Success{};
}

}  // namespace qv::syntax
