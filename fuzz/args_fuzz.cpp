// libFuzzer target: the attribute's argument grammar alone. Any text that lexes is read as
// an argument list; reading and rendering what was read must not crash, and an error must
// carry a message.
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "attr/args.h"
#include "fuzz/check.h"
#include "syntax/lexer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qv::ErrorOr<qv::TokenStream> tokens = qv::lex(text);
  if (!tokens) return 0;
  qv::ErrorOr<qv::attr::InstrumentArgs> args = qv::attr::parse_args(*tokens);
  if (!args) {
    if (args.error().message.empty())
      qv::fuzz::fail("an argument error without a message", tokens->to_string());
    return 0;
  }
  // The parts code generation reads, on a deep copy as the driver makes one. Parts still
  // being written say so by throwing; anything else thrown is a finding.
  qv::attr::InstrumentArgs copy = *args;
  try {
    (void)copy.skips("x");
    (void)copy.level().tokens();
    (void)copy.target();
    (void)copy.warnings();
  } catch (const std::logic_error& e) {
    if (std::string_view(e.what()).find("not built yet") == std::string_view::npos) throw;
  }
  return 0;
}
