// Items: functions in full (signature, parameters, body), every other item kept verbatim.
//
// A verbatim item is the run of tokens from its attributes to the `;` or brace group that
// closes it. Which of the two closes it depends on the item: `const`, `static`, `type`, `use`
// and `extern crate` run to their `;` (a `const` initializer may hold braces), the others
// stop at the first brace group outside angle brackets (a body) or at a `;` (`struct S(u8);`).
#include "syntax/parser.h"
#include "syntax/stack.h"

namespace qv::syntax {
namespace {

// Qualifiers that may precede `fn`, counted from position `i`: how many tokens they span.
size_t fn_qualifiers(const Cursor& c, size_t i) {
  size_t start = i;
  if (c.peek_ident("default", i) && c.peek_any_ident(i + 1)) ++i;
  if (c.peek_ident("const", i)) ++i;
  if (c.peek_ident("async", i)) ++i;
  if (c.peek_ident("unsafe", i) || c.peek_ident("safe", i)) ++i;
  if (c.peek_ident("extern", i)) {
    ++i;
    if (c.peek_literal(i)) ++i;
  }
  return i - start;
}

// Whether a function (`[qualifiers] fn name`) starts `i` tokens ahead.
bool at_fn(const Cursor& c, size_t i) {
  i += fn_qualifiers(c, i);
  return c.peek_ident("fn", i) && c.peek_any_ident(i + 1);
}

// The kinds of verbatim item and how each one ends.
enum class End { Semi, BodyOrSemi, MacroCall };

// The keyword position `i` tokens ahead (after visibility) starts a non-function item: the
// way it ends, or nothing.
std::optional<End> verbatim_item_at(const Cursor& c, size_t i) {
  const TokenTree* t = c.peek(i);
  if (!t || !t->is_ident()) return std::nullopt;
  std::string_view kw = t->text();
  if (kw == "use" || kw == "type") return End::Semi;
  if (kw == "static") {
    // `static || ..`, `static move || ..` and `static async || ..` are closures; `static
    // async: u8` is an item of edition-2015 code.
    if (c.peek_ident("mut", i + 1)) return End::Semi;
    if (c.peek_ident("async", i + 1))
      return c.peek_punct(':', i + 2) ? std::optional<End>(End::Semi) : std::nullopt;
    if (c.peek_any_ident(i + 1) && !c.peek_ident("move", i + 1)) return End::Semi;
    return std::nullopt;
  }
  if (kw == "const") {
    // `const X: T = ..;` and `const _: T = ..;`, not `const { .. }`.
    return c.peek_any_ident(i + 1) ? std::optional<End>(End::Semi) : std::nullopt;
  }
  if (kw == "extern") {
    if (c.peek_ident("crate", i + 1)) return End::Semi;
    size_t j = i + 1;
    if (c.peek_literal(j)) ++j;
    if (c.peek_group(Delimiter::Brace, j)) return End::BodyOrSemi;
    return std::nullopt;
  }
  if (kw == "struct" || kw == "enum" || kw == "trait" || kw == "impl" || kw == "mod")
    return End::BodyOrSemi;
  if (kw == "union") {
    // A contextual keyword: `union U {` but not `union.field` or `union(x)`.
    return c.peek_any_ident(i + 1) && !c.peek_op("::", i + 1) ? std::optional<End>(End::BodyOrSemi)
                                                              : std::nullopt;
  }
  if (kw == "auto")
    return c.peek_ident("trait", i + 1) ? std::optional<End>(End::BodyOrSemi) : std::nullopt;
  if (kw == "unsafe") {
    // `unsafe impl`, `unsafe trait`, `unsafe auto trait`, `unsafe extern { }`, `unsafe mod`.
    if (c.peek_ident("impl", i + 1) || c.peek_ident("trait", i + 1) ||
        c.peek_ident("auto", i + 1) || c.peek_ident("mod", i + 1))
      return End::BodyOrSemi;
    if (c.peek_ident("extern", i + 1)) return verbatim_item_at(c, i + 1);
    return std::nullopt;
  }
  if (kw == "default") {
    // Specialization: `default impl`, `default type`, `default const`, `default unsafe impl`.
    if (!c.peek_any_ident(i + 1)) return std::nullopt;
    std::string_view next = c.peek(i + 1)->text();
    if (next == "impl" || next == "type" || next == "const" || next == "unsafe")
      return verbatim_item_at(c, i + 1);
    return std::nullopt;
  }
  if (kw == "macro_rules") {
    return c.peek_punct('!', i + 1) && c.peek_any_ident(i + 2) ? std::optional<End>(End::MacroCall)
                                                               : std::nullopt;
  }
  if (kw == "macro") {
    // Declarative macros 2.0: `macro m($x:expr) { .. }`, `macro m { .. }`.
    return c.peek_any_ident(i + 1) ? std::optional<End>(End::BodyOrSemi) : std::nullopt;
  }
  return std::nullopt;
}

// Consumes the rest of a verbatim item into `n`.
ErrorOr<Success> verbatim_rest(Cursor& c, Node& n, End end) {
  if (end == End::MacroCall) {
    // `macro_rules! name { }`, `m! { }`, `m!(..);`, `m![..];`
    while (!c.at_end() && !c.peek(0)->is_group()) n.push(c.bump());
    if (c.at_end() || c.peek_group(Delimiter::None)) return c.error_expected("delimiter");
    bool braces = c.peek_group(Delimiter::Brace);
    n.push(c.bump());
    if (c.peek_punct(';')) {
      n.push(c.bump());
    } else if (!braces) {
      return c.error_expected_punct("`;`");
    }
    return Success{};
  }
  // Angle brackets are no groups: a brace group inside `<..>` (a const argument) is no body.
  // `>` after a joint `-` is an arrow, not a closing bracket.
  int angle = 0;
  bool prev_minus = false;
  while (!c.at_end()) {
    const TokenTree& t = *c.peek();
    if (t.is_punct(';')) {
      n.push(c.bump());
      return Success{};
    }
    if (end == End::BodyOrSemi && angle <= 0 && t.is_group(Delimiter::Brace)) {
      n.push(c.bump());
      return Success{};
    }
    if (t.is_punct('<')) ++angle;
    if (t.is_punct('>') && !prev_minus) --angle;
    prev_minus = t.is_punct('-') && t.spacing() == Spacing::Joint;
    n.push(c.bump());
  }
  return end == End::Semi ? c.error_expected_punct("`;`") : c.error_expected("curly braces");
}

bool at_receiver(const Cursor& c) {
  size_t i = 0;
  if (c.peek_punct('&')) {
    ++i;
    if (c.peek_lifetime(i)) i += 2;
  }
  if (c.peek_ident("mut", i)) ++i;
  return c.peek_ident("self", i) && !c.peek_op("::", i + 1);
}

ErrorOr<NodeBox> receiver(Cursor& c, std::vector<Element>& attrs) {
  NodeBox n = make_node(NodeKind::Receiver);
  for (Element& a : attrs) n->elems.push_back(std::move(a));
  if (c.peek_punct('&')) {
    n->push(c.bump());
    if (c.peek_lifetime()) {
      QV_TRY(lt, lifetime(c));
      n->push(std::move(lt));
    }
  }
  if (c.peek_ident("mut")) n->push(c.bump());
  n->push(c.bump());  // `self`
  if (c.peek_punct(':') && !c.peek_op("::")) {
    n->push(c.bump());
    QV_TRY(ty, type(c));
    n->push(std::move(ty));
  }
  return n;
}

// A parameter that is a type alone, as edition-2015 trait methods write them
// (`fn write<W>(self, W)`): a FnParam holding its attributes and the type, and no pattern,
// when the type ends the parameter; an empty NodeBox otherwise.
ErrorOr<NodeBox> anonymous_param(Cursor& c, std::vector<Element>& attrs) {
  Cursor f = c.fork();
  auto ty = type(f);
  if (!ty && is_nesting_error(ty.error())) return std::move(ty).error();
  if (!ty || !(f.at_end() || f.peek_punct(','))) return NodeBox();
  c.advance_to(f);
  NodeBox n = make_node(NodeKind::FnParam);
  for (Element& a : attrs) n->elems.push_back(std::move(a));
  n->push(std::move(ty).value());
  return n;
}

// One parameter: a receiver, `pat: Type`, an anonymous `Type`, or C-variadic `...` /
// `pat: ...`.
ErrorOr<NodeBox> fn_param(Cursor& c) {
  std::vector<Element> attrs;
  QV_RETURN_IF_ERROR(outer_attrs(c, attrs));
  if (at_receiver(c)) return receiver(c, attrs);
  if (c.peek_op("...")) {
    NodeBox n = make_node(NodeKind::Variadic);
    for (Element& a : attrs) n->elems.push_back(std::move(a));
    for (int i = 0; i < 3; ++i) n->push(c.bump());
    return n;
  }
  // A pattern and `:` first: most parameters are named, and a failed named parameter that
  // is no type either reports what the named reading expected.
  Cursor f = c.fork();
  auto pat = pattern_no_top_alt(f);
  if (!pat || !f.peek_punct(':') || f.peek_op("::")) {
    if (!pat && is_nesting_error(pat.error())) return std::move(pat).error();
    QV_TRY(anon, anonymous_param(c, attrs));
    if (anon) return anon;
    if (!pat) return std::move(pat).error();
    return f.error_expected_punct("`:`");
  }
  c.advance_to(f);
  bool variadic = c.peek_op("...", 1);  // after the `:`
  NodeBox n = make_node(variadic ? NodeKind::Variadic : NodeKind::FnParam);
  for (Element& a : attrs) n->elems.push_back(std::move(a));
  n->push(std::move(pat).value());
  n->push(c.bump());  // `:`
  if (variadic) {
    for (int i = 0; i < 3; ++i) n->push(c.bump());
  } else {
    QV_TRY(ty, type(c));
    n->push(std::move(ty));
  }
  return n;
}

ErrorOr<std::vector<Element>> fn_params(Cursor& c) {
  // A parameter and a comma per comma, and the last parameter: room for them at once rather
  // than moving the list at every doubling (a comma inside `<..>` only adds a little room).
  size_t commas = 0;
  for (size_t i = 0; i < c.remaining(); ++i) commas += c.peek_punct(',', i) ? 1 : 0;
  std::vector<Element> out;
  out.reserve(2 * commas + 1);
  while (!c.at_end()) {
    QV_TRY(p, fn_param(c));
    push_node(out, std::move(p));
    if (c.at_end()) break;
    if (!c.peek_punct(',')) return c.error_expected_punct("`,`");
    push_token(out, c.bump());
  }
  return out;
}

// A function item, attributes and visibility already in `n`.
ErrorOr<NodeBox> fn_rest(Cursor& c, NodeBox n, bool body_required) {
  QV_TRY(sig, signature(c));
  n->push(std::move(sig));
  if (!body_required && c.peek_punct(';')) {
    n->push(c.bump());
    return n;
  }
  QV_TRY(body, block(c));
  n->push(std::move(body));
  return n;
}

// An invisible group holding a visibility or nothing: how macro_rules passes `$vis`.
bool at_vis_group(const Cursor& c) {
  const TokenTree* g = c.peek();
  if (!g || !g->is_group(Delimiter::None)) return false;
  const TokenStream& s = g->stream();
  return (s.empty() || s[0].is_ident("pub")) && (at_fn(c, 1) || verbatim_item_at(c, 1));
}

ErrorOr<NodeBox> visibility_or_group(Cursor& c) {
  QV_TRY(vis, opt_visibility(c));
  if (vis || !at_vis_group(c)) return vis;
  NodeBox n = make_node(NodeKind::Visibility);
  n->push(c.bump());
  return n;
}

}  // namespace

bool at_item_start(const Cursor& c) {
  if (c.peek_ident("pub")) return true;
  if (at_fn(c, 0) || at_vis_group(c)) return true;
  return verbatim_item_at(c, 0).has_value();
}

ErrorOr<NodeBox> item(Cursor& c, std::vector<Element> attrs) {
  DepthGuard guard(c);
  if (!guard.ok()) return guard.error();

  QV_TRY(vis, visibility_or_group(c));
  if (at_fn(c, 0)) {
    NodeBox n = make_node(NodeKind::ItemFn);
    for (Element& a : attrs) n->elems.push_back(std::move(a));
    if (vis) n->push(std::move(vis));
    return fn_rest(c, std::move(n), false);
  }

  NodeBox n = make_node(NodeKind::ItemVerbatim);
  for (Element& a : attrs) n->elems.push_back(std::move(a));
  if (vis) n->push(std::move(vis));
  std::optional<End> end = verbatim_item_at(c, 0);
  if (!end) {
    // A macro invocation in item position: `m! { .. }`, `a::m!(..);`.
    size_t i = 0;
    if (c.peek_op("::")) i += 2;
    while (c.peek_any_ident(i) && c.peek_op("::", i + 1)) i += 3;
    if (c.peek_any_ident(i) && c.peek_punct('!', i + 1)) end = End::MacroCall;
  }
  if (!end) return c.error_expected("item");
  QV_RETURN_IF_ERROR(verbatim_rest(c, *n, *end));
  return n;
}

ErrorOr<NodeBox> signature(Cursor& c) {
  NodeBox n = make_node(NodeKind::Signature);
  // `default` (specialization, in impls) is kept here so that re-emitting the signature
  // keeps it.
  if (c.peek_ident("default") && (c.peek_ident("fn", 1) || fn_qualifiers(c, 1) > 0))
    n->push(c.bump());
  if (c.peek_ident("const")) n->push(c.bump());
  if (c.peek_ident("async")) n->push(c.bump());
  if (c.peek_ident("unsafe") || (c.peek_ident("safe") && c.peek_any_ident(1))) n->push(c.bump());
  if (c.peek_ident("extern")) {
    QV_TRY(abi, opt_abi(c));
    if (abi) n->push(std::move(abi));
  }
  if (!c.peek_ident("fn")) return c.error_expected("`fn`");
  n->push(c.bump());
  QV_TRY(nm, name(c));
  n->push(std::move(nm));
  QV_TRY(generics, opt_generic_params(c));
  if (generics) n->push(std::move(generics));

  if (!c.peek_group(Delimiter::Parenthesis)) return c.error_expected("parentheses");
  const TokenTree& group = c.bump();
  Cursor inner = c.enter(group);
  QV_TRY(params, fn_params(inner));
  n->push_group(group, std::move(params));

  QV_TRY(ret, opt_ret_type(c));
  if (ret) n->push(std::move(ret));
  QV_TRY(where, opt_where_clause(c));
  if (where) n->push(std::move(where));
  return n;
}

ErrorOr<NodeBox> parse_item_fn(const TokenStream& tokens, ParseContext& ctx) {
  Cursor c(tokens, ctx);
  NodeBox n = make_node(NodeKind::ItemFn);
  QV_RETURN_IF_ERROR(outer_attrs(c, n->elems));
  QV_TRY(vis, visibility_or_group(c));
  if (vis) n->push(std::move(vis));
  QV_TRY(f, fn_rest(c, std::move(n), true));
  if (!c.at_end()) return c.error("unexpected token");
  if (ctx.unread) return *ctx.unread;
  return f;
}

ErrorOr<NodeBox> parse_item_fn(const TokenStream& tokens) {
  // Deeper than the host's stack may hold: again on a stack of its own, with every level that
  // the compiler itself accepts.
  return parse_shallow_then_deep(
      [&tokens](ParseContext& ctx) { return parse_item_fn(tokens, ctx); });
}

}  // namespace qv::syntax
