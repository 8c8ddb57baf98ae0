// Tokens laid out as readable Rust text, for people reading what the macro made of a function
// (the expansion tool, the expected files of expansion tests).
#pragma once

#include <string>

#include "host/tokens.h"

namespace qv::syntax {

// A line break after each `;`, `,`, `{`, `}` and attribute of a block or of the top level,
// block contents indented by four spaces, spaces chosen for reading. Lexing the text gives back the
// same tokens with the same spacing of punctuation (spans aside); invisible groups, which
// text cannot show, are written as their contents.
std::string pretty(const TokenStream& tokens);

}  // namespace qv::syntax
