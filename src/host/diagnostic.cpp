#include "host/diagnostic.h"

#include <stdexcept>

namespace qv {

Diagnostic::Diagnostic(std::string msg, Span at) : message(std::move(msg)), start(at), end(at) {}
Diagnostic::Diagnostic(std::string msg, Span from, Span to)
    : message(std::move(msg)), start(from), end(to) {}
Diagnostic::Diagnostic(const Diagnostic& other) = default;
Diagnostic::Diagnostic(Diagnostic&& other) noexcept = default;
Diagnostic& Diagnostic::operator=(const Diagnostic& other) = default;
Diagnostic& Diagnostic::operator=(Diagnostic&& other) noexcept = default;
Diagnostic::~Diagnostic() = default;

void wrong_error_or_access(bool wanted_value) {
  throw std::logic_error(wanted_value ? "ErrorOr: a value taken from an error"
                                      : "ErrorOr: an error taken from a value");
}

TokenStream to_compile_error(const Diagnostic& d) {
  TokenStream out;
  // Seven trees for the path and `!`, plus one group: exactly eight.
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
