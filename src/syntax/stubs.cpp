// Placeholders for productions not written yet, so that the engine links while the
// grammar grows. Each is removed when its production lands.
#include "syntax/parser.h"

namespace qv::syntax {

ErrorOr<NodeBox> pattern(Cursor&) { return Diagnostic("not implemented: pattern", Span::call_site()); }
ErrorOr<NodeBox> pattern_no_top_alt(Cursor&) { return Diagnostic("not implemented: pattern_no_top_alt", Span::call_site()); }
ErrorOr<NodeBox> expr(Cursor&, ExprRestrictions) { return Diagnostic("not implemented: expr", Span::call_site()); }
bool is_block_like(const Node&) { return false; }
ErrorOr<NodeBox> block(Cursor&) { return Diagnostic("not implemented: block", Span::call_site()); }

}  // namespace qv::syntax
