// Custom fields: `fields(a, ?b, %c = x, d.e = 1, { NAME } = y)`, read and rendered back.
#include "attr/read.h"
#include "syntax/parser.h"
#include "syntax/template.h"

namespace qv::attr {

using syntax::Cursor;

namespace {

// A `%` or `?` sigil, consumed when present.
std::optional<FieldKind> opt_sigil(Cursor& c) {
  if (c.peek_punct('%')) {
    c.bump();
    return FieldKind::Display;
  }
  if (c.peek_punct('?')) {
    c.bump();
    return FieldKind::Debug;
  }
  return std::nullopt;
}

// `dotted` keeps the dots as well as the identifiers, so `a.b` is stored as three trees and can be
// rendered by pushing them in order. A dot with no identifier after it is an error.
ErrorOr<FieldName> read_field_name(Cursor& c) {
  FieldName name;
  if (c.peek_group(Delimiter::Brace)) {
    name.kind = FieldName::Kind::Braced;
    Cursor in = c.enter(c.bump());
    QV_TRY(e, syntax::expr(in));
    name.braced = std::move(e);
    // What follows the expression is reported once the whole list has been read.
    in.finish_group();
    return name;
  }
  // Any identifier, keywords included: `self.id` and `type` name fields.
  if (!c.peek_any_ident()) return c.error_expected("ident");
  name.dotted.push_back(c.bump());
  while (c.peek_punct('.')) {
    name.dotted.push_back(c.bump());
    if (!c.peek_any_ident()) return c.error_expected("ident");
    name.dotted.push_back(c.bump());
  }
  return name;
}

// The sigil may stand before the name or after the `=`. If both are given, the later one wins: `?a
// = %x` ends up as Display.
ErrorOr<Field> read_field(Cursor& c) {
  Field field;
  field.kind = opt_sigil(c).value_or(FieldKind::Value);
  QV_TRY(name, read_field_name(c));
  field.name = std::move(name);
  if (c.peek_punct('=')) {
    c.bump();
    if (std::optional<FieldKind> sigil = opt_sigil(c)) field.kind = *sigil;
    QV_TRY(value, syntax::expr(c));
    field.value = std::move(value);
  }
  return field;
}

}  // namespace

// An empty list gives no entries, and a trailing comma is accepted because the loop tests for the
// end again after each comma.
ErrorOr<Fields> read_fields(Cursor& c) {
  c.bump();  // `fields`, seen by the caller
  if (!c.peek_group(Delimiter::Parenthesis)) return c.error_expected("parentheses");
  Cursor in = c.enter(c.bump());
  Fields fields;
  while (!in.at_end()) {
    QV_TRY(field, read_field(in));
    fields.entries.push_back(Fields::Entry{std::move(field), std::nullopt});
    if (in.at_end()) break;
    if (!in.peek_punct(',')) return in.error_expected_punct("`,`");
    // Kept as the user's own token so that rendering puts it back with its origin; a last entry
    // without a comma keeps `nullopt`.
    fields.entries.back().comma = in.bump();
  }
  return fields;
}

void render(FieldKind kind, TokenStream& out) {
  if (kind == FieldKind::Debug) out.push(TokenTree::punct('?'));
  if (kind == FieldKind::Display) out.push(TokenTree::punct('%'));
}

// Compares only the first and last texts: `a` and `a.b.a` both give the first `a`, while `a.b` and
// a braced name give null.
const TokenTree* FieldName::single_ident() const {
  if (kind != Kind::Dotted || dotted.empty()) return nullptr;
  return first().text() == last().text() ? &first() : nullptr;
}

void FieldName::render(TokenStream& out) const {
  if (kind == Kind::Dotted) {
    for (const TokenTree& t : dotted) out.push(t);
    return;
  }
  TokenStream inner;
  if (braced) syntax::print(*braced, inner);
  out.push(TokenTree::group(Delimiter::Brace, std::move(inner)));
}

// With a value, the sigil is written after the `=` wherever it was read, so `?a = x` becomes `a =
// ?x`. Without one, `?a` stays as it is and a plain `a` is given the empty value.
void Field::render(TokenStream& out) const {
  if (value) {
    name.render(out);
    out.push(TokenTree::punct('='));
    attr::render(kind, out);
    syntax::print(*value, out);
  } else if (kind == FieldKind::Value) {
    name.render(out);
    out.append(QV_TMPL("= ::quorvel::field::Empty").tokens());  // no placeholder: as lexed
  } else {
    attr::render(kind, out);
    name.render(out);
  }
}

void Fields::render(TokenStream& out) const {
  for (const Entry& e : entries) {
    e.field.render(out);
    if (e.comma) out.push(*e.comma);
  }
}

}  // namespace qv::attr
