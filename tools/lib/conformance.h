// The round-trip check over real source: find every function item in a file, parse it with
// the full item parser, print it back and compare with the input trees.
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

}  // namespace qv::syntax
