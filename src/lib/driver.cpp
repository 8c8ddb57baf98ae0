#include "lib/driver.h"

#include <string>
#include <utility>
#include <vector>

#include "expand/async_info.h"
#include "expand/gen_function.h"
#include "expand/item_fn.h"
#include "host/char_class.h"
#include "syntax/parser.h"

namespace qv {

std::string name_text(const syntax::Node& signature) {
  const syntax::Node* name = signature.child(syntax::NodeKind::Name);
  const TokenTree* ident = name ? name->first_ident() : nullptr;
  return ident ? ident->text() : std::string();
}

namespace {

// `compile_error!("...");` all on the call site, so that the compiler shows it at the
// attribute: a `const fn` cannot hold the span and guard the body would need. The `;` makes
// the invocation a complete item; without it the compiler reports a second error ("macros
// that expand to items must be delimited with braces or followed by a semicolon").
TokenStream const_fn_error() {
  TokenStream message{
      TokenTree::string_literal("the `#[instrument]` attribute may not be used with `const fn`s")};
  return TokenStream{TokenTree::ident("compile_error"), TokenTree::punct('!'),
                     TokenTree::group(Delimiter::Parenthesis, std::move(message)),
                     TokenTree::punct(';')};
}

}  // namespace

// A refused expansion answers with its error and then the item exactly as it came (its trees
// by reference, spans and all), uninstrumented: the compiler reports the one error and
// nothing that follows from a missing item, and an editor keeps the function while it is
// being written.
TokenStream refused(TokenStream error, const TokenStream& item) {
  error.append(item);
  return error;
}

namespace {

bool ident_byte(unsigned char c) {
  return chars::is_ident_continue(c);
}

}  // namespace

// Whether `word` stands in `text` as a word of its own (not inside a longer identifier).
bool has_word(std::string_view text, std::string_view word) {
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    size_t end = at + word.size();
    bool starts = at == 0 || !ident_byte(static_cast<unsigned char>(text[at - 1]));
    bool ends = end == text.size() || !ident_byte(static_cast<unsigned char>(text[end]));
    if (starts && ends) return true;
  }
  return false;
}

TokenStream instrument(const TokenStream& attr, const TokenStream& item) {
  ErrorOr<attr::InstrumentArgs> args = attr::parse_args(attr);
  if (!args) return refused(to_compile_error(args.error()), item);
  // The tolerant path must see the arguments and the item as they were before this attempt.
  ErrorOr<TokenStream> precise = instrument_precise(*args, item);
  if (precise) return std::move(precise).value();
  return instrument_speculative(std::move(args).value(), item);
}

ErrorOr<TokenStream> instrument_precise(attr::InstrumentArgs args, TokenStream item) {
  QV_TRY(item_fn, syntax::parse_item_fn(item));
  const syntax::Node* sig = item_fn->child(syntax::NodeKind::Signature);
  if (!sig) return Diagnostic("expected `fn`", Span::call_site());
  std::string name = name_text(*sig);
  if (sig->has_ident("const")) return refused(const_fn_error(), item);

  if (std::optional<expand::AsyncInfo> info = expand::AsyncInfo::from_fn(*item_fn))
    return expand::AsyncInfo::gen_async(std::move(*info), std::move(args), name);

  expand::MaybeItemFn f = expand::MaybeItemFn::from_item_fn(std::move(item_fn));
  return expand::gen_function(f.as_ref(), std::move(args), name, nullptr);
}

TokenStream instrument_speculative(attr::InstrumentArgs args, TokenStream item) {
  ErrorOr<expand::MaybeItemFn> f = expand::MaybeItemFn::parse(item);
  if (!f) return refused(to_compile_error(f.error()), item);
  std::string name = name_text(*f->signature);
  return expand::gen_function(f->as_ref(), std::move(args), name, nullptr);
}

}  // namespace qv
