// libFuzzer target: the syntax layer's round trips. For any text that lexes, printing the
// tokens and lexing the print gives the same tokens; for any function that parses, printing
// it gives back its own tokens, and parsing that print again gives an equal tree.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/check.h"
#include "syntax/lexer.h"
#include "syntax/node.h"
#include "syntax/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qv::ErrorOr<qv::TokenStream> tokens = qv::lex(text);
  if (!tokens) return 0;
  qv::ErrorOr<qv::TokenStream> relexed = qv::lex(tokens->to_string());
  if (!relexed) qv::fuzz::fail("printed tokens do not lex", tokens->to_string());
  if (*relexed != *tokens) qv::fuzz::fail("printed tokens lex differently", tokens->to_string());

  qv::ErrorOr<qv::syntax::NodeBox> fn = qv::syntax::parse_item_fn(*tokens);
  if (!fn) return 0;
  qv::TokenStream printed = qv::syntax::to_tokens(**fn);
  if (printed != *tokens)
    qv::fuzz::fail("a parsed function prints other tokens", printed.to_string());
  qv::syntax::NodeBox copy = *fn;
  if (!qv::syntax::equal(**fn, *copy)) qv::fuzz::fail("a copy is not equal to its original", "");
  // The print as text, as a user would write it, parses to the same tree.
  qv::ErrorOr<qv::TokenStream> again = qv::lex(printed.to_string());
  if (!again) qv::fuzz::fail("a printed function does not lex", printed.to_string());
  qv::ErrorOr<qv::syntax::NodeBox> reparsed = qv::syntax::parse_item_fn(*again);
  if (!reparsed)
    qv::fuzz::fail(("a printed function does not parse: " + reparsed.error().message).c_str(),
                   printed.to_string());
  if (!qv::syntax::equal(**fn, **reparsed))
    qv::fuzz::fail("a printed function parses to another tree", printed.to_string());
  return 0;
}
