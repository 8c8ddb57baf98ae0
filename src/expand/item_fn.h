// The one shape in which code generation sees the function it instruments: attributes,
// visibility and signature as parsed syntax, the body as the tokens between its braces.
//
// It lives with code generation (not with the driver) because the async-trait generator
// builds one from an inner function, and the house's arrows point down.
#pragma once

#include <optional>
#include <vector>

#include "host/diagnostic.h"
#include "host/tokens.h"
#include "syntax/node.h"

namespace qv::expand {

struct MaybeItemFnView;

struct MaybeItemFn {
  std::vector<syntax::NodeBox> outer_attributes;  // Attr nodes, `#[...]`, in source order
  std::vector<syntax::NodeBox> inner_attributes;  // Attr nodes, `#![...]`, in source order
  syntax::NodeBox visibility;                     // a Visibility node, or empty
  syntax::NodeBox signature;                      // a Signature node
  Span brace_span;                                // the body's brace group as the source gave it
  Span brace_open;                                // its delimiters' own spans
  Span brace_close;
  TokenStream body_tokens;  // between the braces, without them
  // The source brace group itself, when `body_tokens` are all of its contents. Handing that
  // very tree back keeps what only the compiler knows of the tokens inside (the invisible
  // group around a `$e:expr` keeps its precedence only there).
  std::optional<TokenTree> body_group;

  MaybeItemFn() = default;
  MaybeItemFn(MaybeItemFn&&) = default;
  MaybeItemFn& operator=(MaybeItemFn&&) = default;
  MaybeItemFn(const MaybeItemFn&) = delete;  // the record offers no copy
  MaybeItemFn& operator=(const MaybeItemFn&) = delete;

  // The tolerant parse: attributes, visibility and signature in full, the body unread.
  // The whole stream must be consumed.
  static ErrorOr<MaybeItemFn> parse(const TokenStream& item);
  // From the precise parse of a function (an ItemFn node); cannot fail.
  static MaybeItemFn from_item_fn(syntax::NodeBox item_fn);

  MaybeItemFnView as_ref() const;
};

struct MaybeItemFnView {
  const std::vector<syntax::NodeBox>& outer_attributes;
  const std::vector<syntax::NodeBox>& inner_attributes;
  const syntax::NodeBox& visibility;
  const syntax::NodeBox& signature;
  const Span& brace_span;
  const Span& brace_open;
  const Span& brace_close;
  const TokenStream& body_tokens;
  const std::optional<TokenTree>& body_group;
};

// The elements inside a Signature node's parentheses: parameter nodes (Receiver, FnParam,
// Variadic) and the commas between them.
const std::vector<syntax::Element>& signature_params(const syntax::Node& signature);

}  // namespace qv::expand
