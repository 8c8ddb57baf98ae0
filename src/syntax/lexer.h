// Rust source text to token trees, as the compiler lexes it.
//
// The macro lexes its own token templates, and a function body that crossed from the bridge
// as one text (the compiler's printing of it, see host/wire.h); everything else arrives as
// tokens. Tests and tools lex whole files.
//
// What comes out matches the compiler's proc-macro token model: multi-character operators are
// single-character puncts, joint exactly when the next character begins another punct; a
// lifetime `'a` is a joint `'` and the identifier `a`; comments are dropped and doc comments
// become `#[doc = r"..."]` (`#![doc = ...]` for inner ones; an escaped `"..."` when
// a raw string cannot hold the text).
//
// Identifiers: besides ASCII, every code point from U+0080 up counts as an identifier character
// except whitespace and the Latin-1 and General Punctuation symbols (so a stray smart quote is
// still an error). This is looser than the XID tables the compiler uses, which is harmless here:
// the compiler has already accepted whatever text we are handed in earnest.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/diagnostic.h"
#include "host/tokens.h"

namespace qv {

struct LexOptions {
  // Set each tree's origin to its pre-order index, as if the compiler had handed it to us.
  bool origins = true;
  // When set, every token (group delimiters included) gets this span instead of one that
  // records its position in the text.
  std::optional<Span> span;
  // The number of the first tree: contents lexed for a group numbered `n` start at `n + 1`.
  uint32_t first_tree = 0;
};

// Lexes `source`. Tree `t` (pre-order over the whole stream, from `first_tree`) gets the span
// `{1 + 3t, line, column}`; a group's delimiters get `2 + 3t` and `3 + 3t` with their own
// positions. Lines and columns are 1-based, columns count code points.
//
// Bad input gives one error at the offending position. For an unclosed delimiter, the error
// starts at the innermost unclosed delimiter and ends at the end of the text.
ErrorOr<TokenStream> lex(std::string_view source, LexOptions options = {});

}  // namespace qv
