#include "lib/driver.h"

#include <string>
#include <utility>
#include <vector>

#include "expand/async_info.h"
#include "expand/gen_function.h"
#include "expand/item_fn.h"
#include "host/char_class.h"
#include "syntax/lexer.h"
#include "syntax/parser.h"

namespace qv {
namespace {

// The name as the generators receive it: a raw identifier keeps its `r#`.
std::string name_text(const syntax::Node& signature) {
  const syntax::Node* name = signature.child(syntax::NodeKind::Name);
  const TokenTree* ident = name ? name->first_ident() : nullptr;
  return ident ? ident->text() : std::string();
}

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

// A refused expansion answers with its error and then the item exactly as it came (its trees
// by reference, spans and all), uninstrumented: the compiler reports the one error and
// nothing that follows from a missing item, and an editor keeps the function while it is
// being written.
TokenStream refused(TokenStream error, const TokenStream& item) {
  error.append(item);
  return error;
}

bool ident_byte(unsigned char c) {
  return chars::is_ident_continue(c);
}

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

// Whether the full reading of this function could only give what the tolerant one gives:
// both then hand the body back whole. It cannot when it refuses a `const fn`, moves inner
// attributes out of the body, or finds a body that only builds a future (its last expression
// an `async` block or a `...Box::pin(..)` call, which the printed text would spell out). The
// test on the text is coarse, never wrong: the word `async` or `pin` anywhere in it, even in
// a string, and any body that opens with `#` or `/` take the full reading.
bool only_wrapped(const syntax::Node& signature, std::string_view body_text) {
  if (signature.has_ident("const")) return false;
  size_t first = body_text.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && (body_text[first] == '#' || body_text[first] == '/'))
    return false;
  if (signature.has_ident("async")) return true;
  return !has_word(body_text, "async") && !has_word(body_text, "pin");
}

// Whether the compiler would be handed the same thing: compared as encoded, one token at a
// time, which is stricter than with source runs.
bool same_answer(const TokenStream& a, const TokenStream& b) {
  wire::EncodeOptions options;
  options.source_runs = false;
  ErrorOr<std::vector<uint8_t>> x = wire::encode_output(a, options);
  ErrorOr<std::vector<uint8_t>> y = wire::encode_output(b, options);
  return x && y && *x == *y;
}

}  // namespace

TokenStream instrument(const TokenStream& attr, const TokenStream& item) {
  ErrorOr<attr::InstrumentArgs> args = attr::parse_args(attr);
  if (!args) return refused(to_compile_error(args.error()), item);
  // The tolerant path must see the arguments and the item as they were before this attempt.
  ErrorOr<TokenStream> precise = instrument_precise(*args, item);
  if (precise) return std::move(precise).value();
  return instrument_speculative(std::move(args).value(), item);
}

std::optional<TokenStream> instrument_from_text(const TokenStream& attr, TokenStream item,
                                                const wire::TextGroup& body) {
  ErrorOr<attr::InstrumentArgs> args = attr::parse_args(attr);
  // The body's group is handed back by reference, as the compiler gave it: the same bytes as
  // from the trees.
  if (!args) return refused(to_compile_error(args.error()), item);
  // The tolerant reading never looks inside the body: its answer is the same from the text
  // as from the trees.
  ErrorOr<expand::MaybeItemFn> f = expand::MaybeItemFn::parse(item);
  if (f && only_wrapped(*f->signature, body.text)) {
    std::string name = name_text(*f->signature);
    return expand::gen_function(f->as_ref(), std::move(args).value(), name, nullptr);
  }
  // The printing can hide the grouping a future-building body is recognised by, so any
  // `async` in the body of a function that is not itself `async` asks for the trees.
  bool async_fn = f && f->signature->has_ident("async");
  if (!async_fn && has_word(body.text, "async")) return std::nullopt;
  TokenStream tolerant =
      f ? expand::gen_function(f->as_ref(), *args, name_text(*f->signature), nullptr)
        : refused(to_compile_error(f.error()), item);
  LexOptions options;
  options.first_tree = body.origin + 1;
  ErrorOr<TokenStream> contents = lex(body.text, options);
  if (!contents) return std::nullopt;
  Span span = Span::of_tree(body.origin);
  TokenTree braces = TokenTree::group(body.delimiter, std::move(contents).value(), span,
                                      Span{span.id + 1}, Span{span.id + 2});
  braces.set_origin(body.origin);
  item[item.size() - 1] = std::move(braces);
  // Whether the real trees parse in full is not known here: they do or do not where the
  // printing does (`$p { x: 1 }` with a `$p:path` fragment; a `$e:expr` statement before the
  // tail). The answer is only given when it is the same either way: the full reading's, which
  // is what trees that parse give, equal to the tolerant reading's, which is what they give
  // when they do not. A `const fn` and a body that only builds a future part the two readings:
  // those ask for the trees.
  ErrorOr<TokenStream> precise = instrument_precise(std::move(args).value(), std::move(item));
  if (!precise || !same_answer(*precise, tolerant)) return std::nullopt;
  return std::move(precise).value();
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
