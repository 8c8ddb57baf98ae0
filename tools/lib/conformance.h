// The round-trip check over real source: find every function item in a file, parse it with
// the precise item parser, print it back and compare with the input trees.
//
// Used by the `conformance` tool and by the tests over testdata/conformance. Functions are
// found without the item parser, by walking the token trees: a function starts at `fn name`
// with the qualifiers, visibility and attributes before it, and ends at its body (or `;`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/diagnostic.h"
#include "host/tokens.h"

namespace qv::syntax {

// One function found in a stream: trees [begin, end] of `stream`.
struct FnSite {
  const TokenStream* stream = nullptr;
  size_t begin = 0;
  size_t end = 0;  // inclusive: the body group or `;`
  bool in_macro_args = false;
};

// Every function item in `trees`, outermost first; skips macro_rules bodies.
std::vector<FnSite> find_functions(const TokenStream& trees);

// A function under `#[instrument(...)]`: what the compiler would hand the macro.
struct InstrumentCall {
  TokenStream attr;  // the tokens inside the attribute's parentheses
  TokenStream item;  // the function after the attribute
};

// Every function of `trees` whose first attribute is `#[instrument]` or `#[instrument(...)]`.
std::vector<InstrumentCall> instrument_calls(const TokenStream& trees);

struct FnFailure {
  std::string name;     // the function's name
  std::string message;  // the parse error, or what did not round-trip
  uint32_t line = 0;    // of the error (or of the function when the error has no position)
  uint32_t column = 0;
  bool mismatch = false;  // parsed, but printed something else
  bool in_macro_args = false;
};

// Parses one site and compares its printed tokens with the input; nullopt when it passes.
std::optional<FnFailure> check_function(const FnSite& site);

struct FileReport {
  std::optional<Diagnostic> lex_error;
  size_t functions = 0;        // outside macro arguments
  size_t macro_functions = 0;  // inside macro arguments
  std::vector<FnFailure> failures;
};

FileReport check_file(std::string_view source);

struct ConformanceTotals {
  size_t files = 0;
  size_t lex_errors = 0;
  size_t functions = 0;
  size_t parse_failures = 0;
  size_t mismatches = 0;
  size_t macro_functions = 0;
  size_t macro_failures = 0;

  void add(const FileReport& r);
  size_t passed() const { return functions - parse_failures - mismatches; }
};

// The body-as-text check: every function with a body (those in macro arguments too) expanded
// with `attr` through the entry both ways, its body printed compactly and laid out (the
// compiler's printing is neither). A function passes when each text answer asks for the trees
// or is byte for byte the answer that every tree walked gives.
struct TextBodyMismatch {
  std::string name;
  std::string what;  // the printing and what went wrong
  uint32_t line = 0;
  uint32_t column = 0;
};

struct TextBodyReport {
  std::optional<Diagnostic> lex_error;
  size_t functions = 0;
  size_t from_text[2] = {0, 0};    // answered from text: compact, laid out
  size_t needs_trees[2] = {0, 0};  // asked for the trees
  std::vector<TextBodyMismatch> mismatches;

  void add(const TextBodyReport& r);
};

TextBodyReport check_file_text_body(std::string_view source, const TokenStream& attr);

}  // namespace qv::syntax
