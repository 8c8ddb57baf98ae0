#include "lib/text_body.h"

#include <string>
#include <string_view>
#include <utility>

#include "expand/gen_function.h"
#include "expand/item_fn.h"
#include "lib/driver.h"
#include "syntax/lexer.h"

namespace qv {
namespace {

// Whether the precise reading of this function could only give what the tolerant one gives:
// both then hand the body back whole. It cannot when it refuses a `const fn`, moves inner
// attributes out of the body, or finds a body that only builds a future (its last expression
// an `async` block or a `...Box::pin(..)` call, which the printed text would spell out). The
// test on the text is coarse, never wrong: the word `async` or `pin` anywhere in it, even in
// a string, and any body that opens with `#` or `/` take the precise reading.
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

// The expansion from the text, or nullopt when only the trees can decide it.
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
  TokenTree braces =
      TokenTree::group(body.delimiter, std::move(contents).value(), Span::of_tree(body.origin),
                       Span::open_of(body.origin), Span::close_of(body.origin));
  braces.set_origin(body.origin);
  item[item.size() - 1] = std::move(braces);
  // Whether the real trees parse in full is not known here: they do or do not where the
  // printing does (`$p { x: 1 }` with a `$p:path` fragment; a `$e:expr` statement before the
  // tail). The answer is only given when it is the same either way: the precise reading's, which
  // is what trees that parse give, equal to the tolerant reading's, which is what they give
  // when they do not. A `const fn` and a body that only builds a future part the two readings:
  // those ask for the trees.
  ErrorOr<TokenStream> precise = instrument_precise(std::move(args).value(), std::move(item));
  if (!precise || !same_answer(*precise, tolerant)) return std::nullopt;
  return std::move(precise).value();
}

}  // namespace

std::optional<std::vector<uint8_t>> expand_text_body(wire::Input& in, wire::EncodeOptions options) {
  const wire::TextGroup& body = *in.text_group;
  std::optional<TokenStream> result = instrument_from_text(in.attr, std::move(in.item), body);
  if (!result) return std::nullopt;
  options.text_trees_from = body.origin + 1;
  ErrorOr<std::vector<uint8_t>> bytes = wire::encode_output(*result, options);
  if (!bytes) return std::nullopt;
  return std::move(bytes).value();
}

}  // namespace qv
