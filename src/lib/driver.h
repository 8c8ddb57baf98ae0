// One expansion of `#[instrument]`: argument tokens and item tokens in, replacement out.
#pragma once

#include <optional>

#include "attr/args.h"
#include "host/diagnostic.h"
#include "host/tokens.h"

namespace qv {

// Never fails: every problem comes back as compile-error tokens in the result. The item is
// read in full first; only when that fails is it read again with its body left unparsed.
TokenStream instrument(const TokenStream& attr, const TokenStream& item);

// The same for an item whose body was lexed from the compiler's printing of it, which loses
// the grouping of `macro_rules` fragments (and splits `$crate`): nullopt unless the answer is
// the one the real trees would give, whether or not those parse in full; the caller then asks
// for the trees.
std::optional<TokenStream> instrument_from_text(const TokenStream& attr, const TokenStream& item);

// The full reading: the whole function down to its last statement. Only this path rejects a
// `const fn` and recognises bodies that only build a future. Its error is never shown.
ErrorOr<TokenStream> instrument_precise(attr::InstrumentArgs args, TokenStream item);

// The tolerant reading: the signature in full, the body as raw tokens, so that a body with
// syntax errors is still instrumented and the compiler reports those errors itself.
TokenStream instrument_speculative(attr::InstrumentArgs args, TokenStream item);

}  // namespace qv
