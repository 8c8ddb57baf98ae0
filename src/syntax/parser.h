// The productions of the Rust grammar, one function each, named after the production.
// `x` always yields a node or an error; `opt_x` may yield an empty NodeBox when nothing of
// the kind starts here (and consumes nothing then). Each is implemented in the file of its
// construct: attr.cpp, path.cpp, generics.cpp, type.cpp, pat.cpp, expr.cpp, stmt.cpp, item.cpp.
#pragma once

#include "host/diagnostic.h"
#include "syntax/cursor.h"
#include "syntax/node.h"

namespace qv::syntax {

// ---- attr.cpp: attributes, visibility, names, lifetimes, ABI, macro calls ----
bool at_outer_attr(const Cursor& c);  // `#` followed by a bracket group
bool at_inner_attr(const Cursor& c);  // `#` `!` followed by a bracket group
ErrorOr<NodeBox> outer_attr(Cursor& c);
ErrorOr<NodeBox> inner_attr(Cursor& c);
// Appends every outer (inner) attribute that follows to `out` as node elements.
ErrorOr<Success> outer_attrs(Cursor& c, std::vector<Element>& out);
ErrorOr<Success> inner_attrs(Cursor& c, std::vector<Element>& out);
// `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`; empty when absent.
ErrorOr<NodeBox> opt_visibility(Cursor& c);
// An identifier that is not a keyword (raw identifiers are fine): "expected identifier",
// "expected identifier, found keyword `self`".
ErrorOr<TokenTree> ident(Cursor& c);
// A Name node around `ident`.
ErrorOr<NodeBox> name(Cursor& c);
ErrorOr<NodeBox> lifetime(Cursor& c);
ErrorOr<NodeBox> opt_abi(Cursor& c);
// Path `!` delimited-group, the path already parsed and passed in.
ErrorOr<NodeBox> macro_call_rest(Cursor& c, NodeBox path);

// ---- path.cpp ----
enum class PathStyle {
  Type,  // generic arguments without turbofish: `Vec<u8>`, `Fn(A) -> B`
  Expr,  // generic arguments only after `::`: `Vec::<u8>::new`
  Mod,   // no generic arguments: `pub(in a::b)`, attribute paths, `use<..>`-free bounds
};
ErrorOr<NodeBox> path(Cursor& c, PathStyle style);
// A path possibly qualified: `<T as Trait>::x`, `<T>::x`.
ErrorOr<NodeBox> qualified_path(Cursor& c, PathStyle style);
ErrorOr<NodeBox> generic_args(Cursor& c);  // at `<` (or `::` `<`)
// A ConstArg: a literal, `-` literal, a block, an invisible group, or a plain path (`N`).
ErrorOr<NodeBox> const_arg(Cursor& c);
bool at_path_start(const Cursor& c);

// ---- generics.cpp ----
ErrorOr<NodeBox> opt_generic_params(Cursor& c);
ErrorOr<NodeBox> opt_where_clause(Cursor& c);
ErrorOr<NodeBox> opt_for_binder(Cursor& c);
// Whether a trait or lifetime bound starts here (not at `<`).
bool at_bound_start(const Cursor& c);
// `+`-separated bounds; may be empty where the grammar allows (after `:`).
ErrorOr<NodeBox> type_bound_list(Cursor& c, bool allow_plus = true);
ErrorOr<NodeBox> type_bound(Cursor& c);

// ---- type.cpp ----
struct TypeOptions {
  bool allow_plus = true;  // `dyn A + B`, `impl A + 'a`; false after `&` and `as`
};
ErrorOr<NodeBox> type(Cursor& c, TypeOptions options = {});
ErrorOr<NodeBox> opt_ret_type(Cursor& c);  // `->` Type

// ---- pat.cpp ----
// A pattern with top-level alternatives (`a | b`, a leading `|` allowed).
ErrorOr<NodeBox> pattern(Cursor& c);
// A pattern without top-level `|`, as in function and closure parameters.
ErrorOr<NodeBox> pattern_no_top_alt(Cursor& c);

// ---- expr.cpp ----
struct ExprRestrictions {
  bool no_struct_literal = false;  // conditions and scrutinees: `if x {}` is not `x {}`
  bool statement = false;          // at the start of a statement: block-like ends early
};
ErrorOr<NodeBox> expr(Cursor& c, ExprRestrictions r = {});
// Whether an expression of this kind ends a statement without `;` (`if`, `match`, blocks).
bool is_block_like(const Node& expr);
ErrorOr<NodeBox> block(Cursor& c);  // a brace group: Block { inner attrs, statements }

// ---- stmt.cpp ----
ErrorOr<NodeBox> stmt(Cursor& c);
// The statements of a block's contents, inner attributes first, appended to `out`.
ErrorOr<Success> block_contents(Cursor& c, std::vector<Element>& out);

// ---- item.cpp ----
bool at_item_start(const Cursor& c);  // attributes already consumed
// Any item: a function in full, anything else as ItemVerbatim with exact boundaries.
// `attrs` are the outer attributes already read.
ErrorOr<NodeBox> item(Cursor& c, std::vector<Element> attrs);
ErrorOr<NodeBox> signature(Cursor& c);
// A complete function item (attributes, visibility, signature, body); whole stream consumed.
// A function nested deeper than the host's stack surely holds is parsed on a large stack.
ErrorOr<NodeBox> parse_item_fn(const TokenStream& tokens);
// The same on the current stack, within the limits of `ctx`.
ErrorOr<NodeBox> parse_item_fn(const TokenStream& tokens, ParseContext& ctx);

// ---- shared by the productions ----

// The rest of a `<...>` list once its `<` is pushed: `item`s separated by `,` (a trailing
// one allowed) up to and including the closing `>`, all pushed onto `n`. `item` is called
// as `ErrorOr<Success> item(Cursor&, Node&)` and pushes what it reads.
template <class Item>
ErrorOr<Success> angle_list_rest(Cursor& c, Node& n, Item item) {
  while (!c.peek_punct('>')) {
    QV_RETURN_IF_ERROR(item(c, n));
    if (c.peek_punct('>')) break;
    if (!c.peek_punct(',')) {
      Lookahead la(c);
      la.peek_punct(',', "`,`");
      la.peek_punct('>', "`>`");
      return la.error();
    }
    n.push(c.bump());
  }
  n.push(c.bump());
  return Success{};
}

}  // namespace qv::syntax
