#include "host/diagnostic.h"

#include <stdexcept>

namespace qv {

void wrong_error_or_access(bool wanted_value) {
  throw std::logic_error(wanted_value ? "ErrorOr: a value taken from an error"
                                      : "ErrorOr: an error taken from a value");
}

TokenStream to_compile_error(const Diagnostic& d) {
  TokenStream out;
  out.reserve(8);
  out.push(TokenTree::punct(':', Spacing::Joint, d.start));
  out.push(TokenTree::punct(':', Spacing::Alone, d.start));
  out.push(TokenTree::ident("core", d.start));
  out.push(TokenTree::punct(':', Spacing::Joint, d.start));
  out.push(TokenTree::punct(':', Spacing::Alone, d.start));
  out.push(TokenTree::ident("compile_error", d.start));
  out.push(TokenTree::punct('!', Spacing::Alone, d.start));
  TokenStream message;
  message.push(TokenTree::string_literal(d.message, d.end));
  out.push(TokenTree::group(Delimiter::Brace, std::move(message), d.end));
  return out;
}

}  // namespace qv
