// The argument list: order-free, commas optional, each argument at most once (`ret` and `err`
// excepted), and input that matches nothing skipped one token tree at a time and remembered
// for a warning.
#include "attr/args.h"

#include "attr/read.h"
#include "syntax/literal.h"
#include "syntax/stack.h"
#include "syntax/template.h"

namespace qv::attr {

using syntax::Cursor;

namespace {

// The checks run before anything is consumed, so the error lands on the repeated keyword.
Diagnostic only_one(const Cursor& c, std::string_view keyword) {
  return c.error("expected only a single `" + std::string(keyword) + "` argument");
}

Diagnostic skip_or_skip_all(const Cursor& c) {
  return c.error("expected either `skip` or `skip_all` argument");
}

// What the warning for input that matches no argument says: every argument read_arg tries,
// in its order. Written out only when needed, not collected at every argument read.
Diagnostic unrecognized(const Cursor& c) {
  syntax::Lookahead la(c);
  for (const char* tried : {"`name`", "string literal", "`target`", "`parent`", "`follows_from`",
                            "`level`", "`skip`", "`skip_all`", "`fields`", "`err`", "`ret`", "`,`"})
    la.peek(false, tried);
  return la.error();
}

// Reads one argument at the cursor into `args`; unrecognized input becomes a warning.
ErrorOr<Success> read_arg(Cursor& c, InstrumentArgs& args) {
  const TokenTree* next = c.peek();
  if (c.peek_ident(kw::name)) {
    if (args.name) return only_one(c, kw::name);
    QV_TRY(arg, read_str_arg<kw::name>(c));
    args.name = std::move(arg.value);
  } else if (is_string_literal(*see_through(next))) {
    if (args.name) return only_one(c, kw::name);
    QV_TRY(value, read_lit_str_or_ident(c));
    args.name = std::move(value);
  } else if (c.peek_ident(kw::target)) {
    if (args.target_arg) return only_one(c, kw::target);
    QV_TRY(arg, read_str_arg<kw::target>(c));
    args.target_arg = std::move(arg.value);
  } else if (c.peek_ident(kw::parent)) {
    if (args.parent) return only_one(c, kw::parent);
    QV_TRY(arg, read_expr_arg<kw::parent>(c));
    args.parent = std::move(arg.value);
  } else if (c.peek_ident(kw::follows_from)) {
    if (args.follows_from) return only_one(c, kw::follows_from);
    QV_TRY(arg, read_expr_arg<kw::follows_from>(c));
    args.follows_from = std::move(arg.value);
  } else if (c.peek_ident(kw::level)) {
    if (args.level_arg) return only_one(c, kw::level);
    QV_TRY(level, read_level(c));
    args.level_arg = std::move(level);
  } else if (c.peek_ident(kw::skip)) {
    // An empty `skip()` before does not count: only a name makes it a `skip` argument.
    if (!args.skip_names.empty()) return only_one(c, kw::skip);
    if (args.skip_all) return skip_or_skip_all(c);
    QV_TRY(skips, read_skips(c));
    args.skip_names = std::move(skips.names);
  } else if (c.peek_ident(kw::skip_all)) {
    if (args.skip_all) return only_one(c, kw::skip_all);
    if (!args.skip_names.empty()) return skip_or_skip_all(c);
    c.bump();
    args.skip_all = true;
  } else if (c.peek_ident(kw::fields)) {
    if (args.fields) return only_one(c, kw::fields);
    QV_TRY(fields, read_fields(c));
    args.fields = std::move(fields);
  } else if (c.peek_ident(kw::err)) {
    Span keyword = c.bump().span();
    QV_TRY(options, read_event_args(c));
    options.keyword = keyword;
    args.err_event = std::move(options);  // the last `err` wins
  } else if (c.peek_ident(kw::ret)) {
    Span keyword = c.bump().span();
    QV_TRY(options, read_event_args(c));
    options.keyword = keyword;
    args.ret_event = std::move(options);
  } else if (c.peek_punct(',')) {
    c.bump();
  } else {
    args.collected_warnings.push_back(unrecognized(c));
    c.bump();  // a whole group counts as one tree
  }
  return Success{};
}

ErrorOr<InstrumentArgs> parse_with(const TokenStream& tokens, syntax::ParseContext& ctx) {
  Cursor c(tokens, ctx);
  InstrumentArgs args;
  while (!c.at_end()) {
    QV_RETURN_IF_ERROR(read_arg(c, args));
  }
  // A group read only in part is reported only once everything else has read cleanly.
  if (ctx.unread) return *ctx.unread;
  return args;
}

}  // namespace

ErrorOr<InstrumentArgs> parse_args(const TokenStream& tokens) {
  // Nested deeper than the host's stack may hold: again on a stack of its own, with every
  // level that the compiler itself accepts, as the function is.
  return syntax::parse_shallow_then_deep(
      [&tokens](syntax::ParseContext& ctx) { return parse_with(tokens, ctx); });
}

Level InstrumentArgs::level() const {
  return level_arg ? *level_arg : Level::named(Level::Kind::Info);
}

TokenStream InstrumentArgs::target() const {
  if (target_arg) {
    TokenStream out;
    target_arg->render(out);
    return out;
  }
  return QV_TMPL("module_path!()").tokens();  // no placeholder: as lexed
}

bool InstrumentArgs::skips(std::string_view name) const {
  for (const TokenTree& t : skip_names) {
    if (t.text() == name) return true;
  }
  return false;
}

}  // namespace qv::attr
