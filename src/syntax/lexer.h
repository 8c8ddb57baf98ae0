// Rust source text to token trees, as the compiler lexes it.
//
// Used by token templates, by tests and tools, and by the macro for a function's body that
// crossed as the compiler's printing of it (lib/text_body.h) when the body must be read.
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
  // The number of the first tree: contents lexed for a group numbered `n` start at `n + 1`,
  // as a body that crossed as text is numbered as if its trees had crossed (lib/text_body.h).
  uint32_t first_tree = 0;
};

// Lexes `source`. Tree `t` (pre-order over the whole stream, from `first_tree`) gets the span
// `Span::of_tree(t)` with its line and column; a group's delimiters get `Span::open_of(t)` and
// `Span::close_of(t)` with their own positions. Lines and columns are 1-based, columns count
// code points.
//
// Bad input gives one error at the offending position. For an unclosed delimiter, the error
// starts at the innermost unclosed delimiter and ends at the end of the text.
ErrorOr<TokenStream> lex(std::string_view source, LexOptions options = {});

}  // namespace qv
