// The new contents of an instrumented body: the span and its fields, the `ret` and `err`
// events, and the synchronous or asynchronous shape around the original block.
#pragma once

#include <string_view>
#include <vector>

#include "attr/args.h"
#include "host/tokens.h"
#include "syntax/node.h"

namespace qv::expand {

// `block` is one brace group: built on the call site by gen_function, or a parsed block as
// written (its span is then the braces' own). `params` are the elements of the signature's
// parentheses (see signature_params). The result has no enclosing braces. Never fails: a
// `skip` of a missing parameter becomes a `compile_error!` in the output. `head` opens the
// result (what the body holds before the span: its inner attributes, the warnings); taking it
// here lets the body be appended to it once, instead of the head and body being joined after.
// With `span_statement` (async shape only), `let __quorvel_attr_span = ...;` is appended there
// instead of opening the result: the caller builds the span before the future exists.
TokenStream gen_block(const TokenTree& block, const std::vector<syntax::Element>& params,
                      bool is_async, attr::InstrumentArgs args, std::string_view name,
                      const syntax::Node* self_type, TokenStream head = {},
                      TokenStream* span_statement = nullptr);

}  // namespace qv::expand
