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

struct PrettyOptions {
  // Shows where tokens point, for tests of spans: `⟨3:9⟩` before a token says that it and the
  // tokens after it point at line 3, column 9 (lexer positions; `⟨#7⟩` a span known only by its
  // id), `⟨⟩` that they are on the call site again, which is where the text starts. A group's
  // delimiters are tokens of their own here, with the spans the compiler gets: an input group
  // handed back unchanged keeps both of its own, another group has one span for both.
  // Invisible groups are written as `«...»` around their contents. The layout is that of the
  // plain text.
  bool spans = false;
};
std::string pretty(const TokenStream& tokens, PrettyOptions options);

}  // namespace qv::syntax
