// Finding `#[instrument]` in source, as the tools, tests and fuzz targets that feed files
// through the macro read them: one rule for all of them.
//
// Header-only, so that the fuzz targets, which link the engine alone, can use it too.
#pragma once

#include <cstddef>
#include <optional>

#include "host/tokens.h"

namespace qv::tools {

// The arguments when `pound` and `brackets` are `#[instrument]` (no arguments) or
// `#[instrument(args)]`, the name also under a path (`#[quorvel::instrument(...)]`); nothing
// for any other attribute or trees. Either pointer may be null (past the end).
inline std::optional<TokenStream> instrument_args(const TokenTree* pound,
                                                  const TokenTree* brackets) {
  if (!pound || !pound->is_punct('#') || !brackets || !brackets->is_group(Delimiter::Bracket))
    return std::nullopt;
  const TokenStream& in = brackets->stream();
  size_t k = 0;
  while (k + 2 < in.size() && in[k].is_ident() && in[k + 1].is_punct(':') &&
         in[k + 2].is_punct(':'))
    k += 3;
  if (k >= in.size() || !in[k].is_ident("instrument")) return std::nullopt;
  if (k + 1 == in.size()) return TokenStream{};
  if (k + 2 == in.size() && in[k + 1].is_group(Delimiter::Parenthesis)) return in[k + 1].stream();
  return std::nullopt;
}

// The same at trees `i` and `i + 1` of `s`.
inline std::optional<TokenStream> instrument_args_at(const TokenStream& s, size_t i) {
  return instrument_args(i < s.size() ? &s[i] : nullptr, i + 1 < s.size() ? &s[i + 1] : nullptr);
}

}  // namespace qv::tools
