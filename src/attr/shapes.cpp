// The small argument shapes: `K = "text"`, `K = ident`, `K = expression` and `skip(...)`.
#include <string_view>
#include <unordered_set>

#include "attr/read.h"
#include "syntax/literal.h"
#include "syntax/parser.h"

namespace qv::attr {

using syntax::Cursor;

ErrorOr<TokenTree> read_eq(Cursor& c) {
  if (!c.peek_punct('=')) return c.error_expected_punct("`=`");
  return c.bump();
}

const TokenTree* see_through(const TokenTree* t) {
  while (t && t->is_group(Delimiter::None) && t->stream().size() == 1) t = &t->stream()[0];
  return t;
}

Diagnostic at_value(Diagnostic d, const Cursor& c, const TokenTree* t) {
  if (t && t != c.peek()) d.start = d.end = t->is_group() ? t->open_span() : t->span();
  return d;
}

ErrorOr<LitStrOrIdent> read_lit_str_or_ident(Cursor& c) {
  const TokenTree* t = see_through(c.peek());
  if (t && is_string_literal(*t)) {
    c.bump();
    return LitStrOrIdent{LitStrOrIdent::Kind::LitStr, *t};
  }
  if (t && t->is_ident()) {
    // Every keyword of the language, also those the syntax layer reads as names in old
    // editions (`async`, `dyn`): a span named `dyn` would only fail later, in generated code.
    if (!t->is_raw() && syntax::is_keyword(t->text()))
      return at_value(c.error("expected identifier, found keyword `" + t->text() + "`"), c, t);
    c.bump();
    return LitStrOrIdent{LitStrOrIdent::Kind::Ident, *t};
  }
  // Neither: the identifier's error is the one that reports both failing.
  return at_value(c.error_expected("identifier"), c, t);
}

template <const std::string_view& K>
ErrorOr<StrArg<K>> read_str_arg(Cursor& c) {
  c.bump();  // the keyword, seen by the caller
  QV_RETURN_IF_ERROR(read_eq(c));
  QV_TRY(value, read_lit_str_or_ident(c));
  return StrArg<K>{std::move(value)};
}

template <const std::string_view& K>
ErrorOr<ExprArg<K>> read_expr_arg(Cursor& c) {
  c.bump();
  QV_RETURN_IF_ERROR(read_eq(c));
  QV_TRY(value, syntax::expr(c));
  return ExprArg<K>{std::move(value)};
}

template ErrorOr<StrArg<kw::name>> read_str_arg<kw::name>(Cursor&);
template ErrorOr<StrArg<kw::target>> read_str_arg<kw::target>(Cursor&);
template ErrorOr<ExprArg<kw::parent>> read_expr_arg<kw::parent>(Cursor&);
template ErrorOr<ExprArg<kw::follows_from>> read_expr_arg<kw::follows_from>(Cursor&);

ErrorOr<Skips> read_skips(Cursor& c) {
  c.bump();
  if (!c.peek_group(Delimiter::Parenthesis)) return c.error_expected("parentheses");
  Cursor in = c.enter(c.bump());
  Skips skips;
  // Views of the texts in the group itself, which outlives this call.
  std::unordered_set<std::string_view> seen;
  while (!in.at_end()) {
    // Any identifier: `skip(self)` is how a method leaves its receiver out.
    if (!in.peek_any_ident()) return in.error_expected("ident");
    if (!seen.insert(in.peek()->text()).second) {
      return in.error("tried to skip the same field twice");
    }
    skips.names.push_back(in.bump());
    if (in.at_end()) break;
    if (!in.peek_punct(',')) return in.error_expected_punct("`,`");
    in.bump();
  }
  return skips;
}

}  // namespace qv::attr
