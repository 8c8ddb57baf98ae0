// Placeholders for productions not written yet, so that the engine links while the
// grammar grows. Each is removed when its production lands.
#include "syntax/parser.h"

namespace qv::syntax {

bool at_outer_attr(const Cursor&) { return false; }
bool at_inner_attr(const Cursor&) { return false; }
ErrorOr<NodeBox> outer_attr(Cursor&) { return Diagnostic("not implemented: outer_attr", Span::call_site()); }
ErrorOr<NodeBox> inner_attr(Cursor&) { return Diagnostic("not implemented: inner_attr", Span::call_site()); }
ErrorOr<bool> outer_attrs(Cursor&, std::vector<Element>&) { return Diagnostic("not implemented: outer_attrs", Span::call_site()); }
ErrorOr<bool> inner_attrs(Cursor&, std::vector<Element>&) { return Diagnostic("not implemented: inner_attrs", Span::call_site()); }
ErrorOr<NodeBox> opt_visibility(Cursor&) { return Diagnostic("not implemented: opt_visibility", Span::call_site()); }
ErrorOr<TokenTree> ident(Cursor&) { return Diagnostic("not implemented: ident", Span::call_site()); }
ErrorOr<NodeBox> name(Cursor&) { return Diagnostic("not implemented: name", Span::call_site()); }
ErrorOr<NodeBox> lifetime(Cursor&) { return Diagnostic("not implemented: lifetime", Span::call_site()); }
ErrorOr<NodeBox> opt_abi(Cursor&) { return Diagnostic("not implemented: opt_abi", Span::call_site()); }
ErrorOr<NodeBox> macro_call_rest(Cursor&, NodeBox) { return Diagnostic("not implemented: macro_call_rest", Span::call_site()); }
ErrorOr<NodeBox> path(Cursor&, PathStyle) { return Diagnostic("not implemented: path", Span::call_site()); }
ErrorOr<NodeBox> qualified_path(Cursor&, PathStyle) { return Diagnostic("not implemented: qualified_path", Span::call_site()); }
ErrorOr<NodeBox> generic_args(Cursor&) { return Diagnostic("not implemented: generic_args", Span::call_site()); }
bool at_path_start(const Cursor&) { return false; }
ErrorOr<NodeBox> opt_generic_params(Cursor&) { return Diagnostic("not implemented: opt_generic_params", Span::call_site()); }
ErrorOr<NodeBox> opt_where_clause(Cursor&) { return Diagnostic("not implemented: opt_where_clause", Span::call_site()); }
ErrorOr<NodeBox> opt_for_binder(Cursor&) { return Diagnostic("not implemented: opt_for_binder", Span::call_site()); }
ErrorOr<NodeBox> type_bound_list(Cursor&, bool) { return Diagnostic("not implemented: type_bound_list", Span::call_site()); }
ErrorOr<NodeBox> type_bound(Cursor&) { return Diagnostic("not implemented: type_bound", Span::call_site()); }
ErrorOr<NodeBox> type(Cursor&, TypeOptions) { return Diagnostic("not implemented: type", Span::call_site()); }
ErrorOr<NodeBox> opt_ret_type(Cursor&) { return Diagnostic("not implemented: opt_ret_type", Span::call_site()); }
ErrorOr<NodeBox> pattern(Cursor&) { return Diagnostic("not implemented: pattern", Span::call_site()); }
ErrorOr<NodeBox> pattern_no_top_alt(Cursor&) { return Diagnostic("not implemented: pattern_no_top_alt", Span::call_site()); }
ErrorOr<NodeBox> expr(Cursor&, ExprRestrictions) { return Diagnostic("not implemented: expr", Span::call_site()); }
bool is_block_like(const Node&) { return false; }
ErrorOr<NodeBox> block(Cursor&) { return Diagnostic("not implemented: block", Span::call_site()); }

}  // namespace qv::syntax
