// One expansion of `#[instrument]`: argument tokens and item tokens in, replacement out.
#pragma once

#include <optional>

#include "attr/args.h"
#include "host/diagnostic.h"
#include "host/tokens.h"
#include "host/wire.h"

namespace qv {

// Never fails: every problem comes back as compile-error tokens in the result, followed by the
// item as it came, uninstrumented. The item is read in full first; only when that fails is it
// read again with its body left unparsed.
TokenStream instrument(const TokenStream& attr, const TokenStream& item);

// The same for an item whose last tree is its body's brace group, still empty, with the
// compiler's printing of the body's contents beside it (`body`). A body that the expansion
// only wraps is not read at all; any other is lexed from the text. The text loses the grouping
// of `macro_rules` fragments, so a body that does not lex or parse from it decides nothing
// here (nullopt): the caller asks for the real trees.
std::optional<TokenStream> instrument_from_text(const TokenStream& attr, TokenStream item,
                                                const wire::TextGroup& body);

// The full reading: the whole function down to its last statement. Only this path rejects a
// `const fn` and recognises bodies that only build a future. Its error is never shown.
ErrorOr<TokenStream> instrument_precise(attr::InstrumentArgs args, TokenStream item);

// The tolerant reading: the signature in full, the body as raw tokens, so that a body with
// syntax errors is still instrumented and the compiler reports those errors itself.
TokenStream instrument_speculative(attr::InstrumentArgs args, TokenStream item);

}  // namespace qv
