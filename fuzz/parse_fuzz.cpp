// libFuzzer target: any text through the lexer, the full function parser, printing and
// equality, and the engine entry. Nothing may crash, and a parsed function prints back
// its own tokens.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/wire.h"
#include "lib/driver.h"
#include "syntax/lexer.h"
#include "syntax/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qv::ErrorOr<qv::TokenStream> tokens = qv::lex(text);
  if (!tokens) return 0;
  qv::ErrorOr<qv::syntax::NodeBox> fn = qv::syntax::parse_item_fn(*tokens);
  if (fn) {
    qv::TokenStream printed = qv::syntax::to_tokens(**fn);
    if (printed != *tokens) std::abort();
    qv::syntax::NodeBox copy = *fn;
    if (!qv::syntax::equal(**fn, *copy)) std::abort();
  }
  // The whole engine, as the compiler calls it: attribute and item from the same text.
  qv::TokenStream out = qv::instrument(*tokens, *tokens);
  (void)qv::wire::encode_output(out);
  return 0;
}
