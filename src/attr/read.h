// The readers of the argument grammar, one per argument shape. Internal to src/attr: the rest
// of the engine calls `parse_args` and reads the resulting `InstrumentArgs`.
//
// Every reader takes a cursor whose next token is the one it is about (the caller has seen
// the keyword) and returns the value or the one error that ends the whole list.
#pragma once

#include <string_view>

#include "attr/args.h"
#include "syntax/cursor.h"

namespace qv::attr {

// `level = "info"` / `= 3` / `= Level::INFO`: the keyword, the `=` and the value, nothing after.
ErrorOr<Level> read_level(syntax::Cursor& c);

// `fields(...)`: the keyword and the parenthesis group that follows.
ErrorOr<Fields> read_fields(syntax::Cursor& c);

// The options of `ret` or `err`, the keyword already consumed: at most the one parenthesis
// group that directly follows; without one, the default options and nothing consumed.
ErrorOr<EventArgs> read_event_args(syntax::Cursor& c);

// A value that a macro_rules fragment handed over (`$l:literal`, `$e:expr`) arrives wrapped
// in an invisible group; such a group around one token is read as that token.
const TokenTree* see_through(const TokenTree* t);
// `d`, an error at the cursor, moved to `t` when `t` is what a group of one tree there holds
// (see_through): it goes where the value was written, in the macro's call.
Diagnostic at_value(Diagnostic d, const syntax::Cursor& c, const TokenTree* t);

// A string literal, else a non-keyword identifier.
ErrorOr<LitStrOrIdent> read_lit_str_or_ident(syntax::Cursor& c);

// `K = "text"` or `K = ident`, for `name` and `target`.
template <const std::string_view& K>
struct StrArg {
  LitStrOrIdent value;
};

// `K = expression`, for `parent` and `follows_from`.
template <const std::string_view& K>
struct ExprArg {
  syntax::NodeBox value;
};

// `skip(a, b)`: the names in the order written, each text once.
struct Skips {
  std::vector<TokenTree> names;
};

// Instantiated for `kw::name` and `kw::target` (StrArg), `kw::parent` and `kw::follows_from`
// (ExprArg) in shapes.cpp.
template <const std::string_view& K>
ErrorOr<StrArg<K>> read_str_arg(syntax::Cursor& c);
template <const std::string_view& K>
ErrorOr<ExprArg<K>> read_expr_arg(syntax::Cursor& c);
ErrorOr<Skips> read_skips(syntax::Cursor& c);

// `=` after a keyword: "expected `=`" where it is missing (no prefix at the end of input).
ErrorOr<TokenTree> read_eq(syntax::Cursor& c);

}  // namespace qv::attr
