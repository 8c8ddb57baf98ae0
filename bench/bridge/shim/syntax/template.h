// Stand-in for the token templates, for bench builds made before they exist: the text is
// lexed and every token, delimiters included, gets the call-site span. Used only when
// src/syntax/template.h is missing (see ../../snapshot.sh); it is never compiled into the crate.
#pragma once

#include <stdexcept>
#include <string_view>

#include "host/tokens.h"
#include "syntax/lexer.h"

namespace qv {

inline TokenStream tmpl(std::string_view text) {
  LexOptions options;
  options.origins = false;
  options.span = Span::call_site();
  ErrorOr<TokenStream> tokens = lex(text, options);
  if (!tokens) throw std::runtime_error("template does not lex: " + tokens.error().message);
  return std::move(*tokens);
}

}  // namespace qv
