// The options of `ret` and `err`: `(Debug)`, `(level = "warn")`, `(Display, level = 4)`.
#include "attr/read.h"
#include "syntax/parser.h"

namespace qv::attr {

using syntax::Cursor;

namespace {

// One option: a `level = ...`, a format name, or nothing (which consumes nothing).
ErrorOr<Success> read_option(Cursor& c, EventArgs& args) {
  if (c.peek_ident(kw::level)) {
    if (args.level_arg) return c.error("expected only a single `level` argument");
    QV_TRY(level, read_level(c));
    args.level_arg = std::move(level);
    return Success{};
  }
  if (c.at_end()) return Success{};
  if (args.mode != FormatMode::Default) return c.error("expected only a single format argument");
  const TokenTree* t = c.peek();
  if (!t->is_ident() || (!t->is_raw() && syntax::is_keyword(t->text()))) return Success{};
  // Case-sensitive, as the names are the formatting traits'.
  if (t->text() == "Debug") {
    args.mode = FormatMode::Debug;
  } else if (t->text() == "Display") {
    args.mode = FormatMode::Display;
  } else {
    return c.error("unknown event formatting mode, expected either `Debug` or `Display`");
  }
  c.bump();
  return Success{};
}

}  // namespace

ErrorOr<EventArgs> read_event_args(Cursor& c) {
  EventArgs args;
  if (!c.peek_group(Delimiter::Parenthesis)) return args;
  Cursor in = c.enter(c.bump());
  QV_RETURN_IF_ERROR(read_option(in, args));
  if (in.at_end()) return args;
  if (!in.peek_punct(',')) return in.error("expected `,` or `)`");
  in.bump();
  QV_RETURN_IF_ERROR(read_option(in, args));
  // At most two options: anything left is reported once the whole list has been read.
  in.finish_group();
  return args;
}

Level EventArgs::level(const Level& fallback) const {
  return level_arg ? *level_arg : fallback;
}

}  // namespace qv::attr
