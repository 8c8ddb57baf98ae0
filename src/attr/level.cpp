// Levels: `level = "debug"`, `level = 2` or `level = some::PATH`, and their tokens.
#include <string>
#include <vector>

#include "attr/read.h"
#include "syntax/literal.h"
#include "syntax/parser.h"
#include "syntax/template.h"

namespace qv::attr {

using syntax::Cursor;

namespace {

constexpr const char* kUnknownLevel =
    "unknown verbosity level, expected one of \"trace\", \"debug\", \"info\", \"warn\", or "
    "\"error\", or a number 1-5";

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool is_int_literal(const TokenTree* t) {
  return t && t->is_literal() && classify_literal(t->text()) == LiteralKind::Int;
}

bool is_plain_ident(const TokenTree* t) {
  return t && t->is_ident() && (t->is_raw() || !syntax::is_keyword(t->text()));
}

// Whether a path as the path reader built it begins with a name: a non-keyword identifier, or
// an invisible group that the reader took as a whole path and that begins with one in turn.
// A group it kept as a plain token (its contents are no path) is no name.
bool starts_with_name(const syntax::Node& path) {
  const syntax::Node* p = &path;
  while (true) {
    if (p->elems.empty() || !p->elems[0].is_node(syntax::NodeKind::PathSegment)) return false;
    const std::vector<syntax::Element>& seg = p->elems[0].node->elems;
    if (seg.empty()) return false;
    if (seg[0].is_token()) return is_plain_ident(&seg[0].token);
    if (!seg[0].is_group() || seg[0].children.empty() ||
        !seg[0].children[0].is_node(syntax::NodeKind::Path))
      return false;
    p = seg[0].children[0].node.get();
  }
}

// An invisible group of several trees (a `$l:expr` or `$l:path` fragment) is a path level
// when its contents would be one written out: `$l` holding `true`, `1 + 2`, `self::X` or
// `Level::` is refused at the group, as the same value written directly is refused.
bool is_path_group(const TokenTree* t, const Cursor& c) {
  if (!t || !t->is_group(Delimiter::None)) return false;
  Cursor in = c.enter(*t);
  auto p = syntax::path(in, syntax::PathStyle::Expr);
  return p.ok() && in.at_end() && starts_with_name(**p);
}

}  // namespace

ErrorOr<Level> read_level(Cursor& c) {
  c.bump();  // `level`, seen by the caller
  QV_RETURN_IF_ERROR(read_eq(c));

  const TokenTree* t = see_through(c.peek());
  syntax::Lookahead la(c);
  if (la.peek(t && is_string_literal(*t), "string literal")) {
    static constexpr Level::Kind kByName[] = {Level::Kind::Trace, Level::Kind::Debug,
                                              Level::Kind::Info, Level::Kind::Warn,
                                              Level::Kind::Error};
    static constexpr std::string_view kNames[] = {"trace", "debug", "info", "warn", "error"};
    std::optional<std::string> value = string_value(t->text());
    for (size_t i = 0; value && i < 5; ++i) {
      if (equals_ignoring_ascii_case(*value, kNames[i])) {
        c.bump();
        return Level::named(kByName[i]);
      }
    }
    return Diagnostic(kUnknownLevel, t->span());
  }
  if (la.peek(is_int_literal(t), "integer literal")) {
    std::optional<uint64_t> value = int_value(t->text());
    if (!value || *value < 1 || *value > 5) return Diagnostic(kUnknownLevel, t->span());
    c.bump();
    return Level::named(static_cast<Level::Kind>(*value - 1));
  }
  // A path from a macro_rules fragment (`$l:path`) is an invisible group the path reader
  // takes as its first segment.
  if (la.peek(is_plain_ident(t) || is_path_group(t, c), "identifier")) {
    QV_TRY(path, syntax::path(c, syntax::PathStyle::Expr));
    if (c.peek_op("::")) {
      // The path reader stops before a `::` that no segment follows; as a level that is an
      // unfinished path, not a path followed by stray punctuation.
      Cursor after = c.fork();
      after.bump();
      after.bump();
      auto segment = syntax::ident(after);
      if (!segment) return std::move(segment).error();
    }
    return Level{Level::Kind::Path, std::move(path)};
  }
  return at_value(la.error(), c, t);
}

void Level::render(TokenStream& out) const {
  // A template without placeholders, on the call site, expands to its lexed tokens.
  switch (kind) {
    case Kind::Trace:
      return out.append(QV_TMPL("::quorvel::Level::TRACE").tokens());
    case Kind::Debug:
      return out.append(QV_TMPL("::quorvel::Level::DEBUG").tokens());
    case Kind::Info:
      return out.append(QV_TMPL("::quorvel::Level::INFO").tokens());
    case Kind::Warn:
      return out.append(QV_TMPL("::quorvel::Level::WARN").tokens());
    case Kind::Error:
      return out.append(QV_TMPL("::quorvel::Level::ERROR").tokens());
    case Kind::Path:
      if (path) syntax::print(*path, out);
      return;
  }
}

TokenStream Level::tokens() const {
  TokenStream out;
  render(out);
  return out;
}

}  // namespace qv::attr
