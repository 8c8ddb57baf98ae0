// One expansion of `#[instrument]`: argument tokens and item tokens in, replacement out.
#pragma once

#include <string>
#include <string_view>

#include "attr/args.h"
#include "host/diagnostic.h"
#include "host/tokens.h"
#include "syntax/node.h"

namespace qv {

// Never fails: every problem comes back as compile-error tokens in the result, followed by the
// item as it came, uninstrumented. The precise reading comes first; only when it fails is the
// item read again by the tolerant one, with its body left unparsed.
TokenStream instrument(const TokenStream& attr, const TokenStream& item);

// The precise reading: the whole function down to its last statement. Only this path rejects a
// `const fn` and recognises bodies that only build a future. Its error is never shown.
ErrorOr<TokenStream> instrument_precise(attr::InstrumentArgs args, TokenStream item);

// The tolerant reading: the signature in full, the body as raw tokens, so that a body with
// syntax errors is still instrumented and the compiler reports those errors itself.
TokenStream instrument_speculative(attr::InstrumentArgs args, TokenStream item);

// What the text-body path (lib/text_body.h), which reads an item in steps of its own, shares
// with the readings above.

// The function's name as the generators receive it: a raw identifier keeps its `r#`.
std::string name_text(const syntax::Node& signature);
// A refused expansion: its error, then the item exactly as it came.
TokenStream refused(TokenStream error, const TokenStream& item);
// Whether `word` stands in `text` as a word of its own (not inside a longer identifier).
bool has_word(std::string_view text, std::string_view word);

}  // namespace qv
