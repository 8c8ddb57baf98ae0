// One expansion of `#[instrument]`: argument tokens and item tokens in, replacement out.
#pragma once

#include "host/tokens.h"

namespace qv {

// Never fails: every problem comes back as compile-error tokens in the result.
TokenStream instrument(const TokenStream& attr, const TokenStream& item);

}  // namespace qv
