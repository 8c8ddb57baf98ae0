// quorvel-expand: prints what `#[instrument]` makes of the functions in a Rust file.
//
//   quorvel-expand FILE.rs        the whole file, each annotated function replaced
//   quorvel-expand --only FILE.rs just the replacements, one per line
//   (FILE may be `-` for standard input)
//
// The engine runs exactly as in the compiler, on tokens from our own lexer; the output is
// token text (not formatted), ready for a formatter.
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "host/tokens.h"
#include "lib/driver.h"
#include "syntax/lexer.h"
#include "syntax/parser.h"

namespace {

using qv::Delimiter;
using qv::TokenStream;
using qv::TokenTree;

// `#` followed by `[instrument]` or `[instrument(...)]` (also `[quorvel::instrument ...]`).
bool instrument_attr(const TokenStream& s, size_t i, TokenStream& args) {
  if (i + 1 >= s.size() || !s[i].is_punct('#') || !s[i + 1].is_group(Delimiter::Bracket))
    return false;
  const TokenStream& inner = s[i + 1].stream();
  size_t k = 0;
  while (k + 2 < inner.size() && inner[k].is_ident() && inner[k + 1].is_punct(':') &&
         inner[k + 2].is_punct(':'))
    k += 3;
  if (k >= inner.size() || !inner[k].is_ident("instrument")) return false;
  if (k + 1 == inner.size()) {
    args = TokenStream{};
    return true;
  }
  if (k + 2 == inner.size() && inner[k + 1].is_group(Delimiter::Parenthesis)) {
    args = inner[k + 1].stream();
    return true;
  }
  return false;
}

// Where the function item that starts at `from` ends (one past its body), using the parser
// for the signature so that braces inside it are not taken for the body.
size_t item_end(const TokenStream& s, size_t from) {
  TokenStream rest;
  for (size_t i = from; i < s.size(); ++i) rest.push(s[i]);
  qv::syntax::ParseContext ctx;
  qv::syntax::Cursor c(rest, ctx);
  std::vector<qv::syntax::Element> attrs;
  bool parsed = qv::syntax::outer_attrs(c, attrs).ok() && qv::syntax::opt_visibility(c).ok() &&
                qv::syntax::signature(c).ok();
  if (parsed && c.peek_group(Delimiter::Brace)) return from + c.position() + 1;
  // Fall back to the first brace group after `fn`.
  bool seen_fn = false;
  for (size_t i = from; i < s.size(); ++i) {
    if (s[i].is_ident("fn")) seen_fn = true;
    if (seen_fn && (s[i].is_group(Delimiter::Brace) || s[i].is_punct(';'))) return i + 1;
  }
  return s.size();
}

TokenStream expand_all(const TokenStream& s, bool only, std::ostream& out_only) {
  TokenStream out;
  size_t i = 0;
  while (i < s.size()) {
    TokenStream args;
    if (instrument_attr(s, i, args)) {
      size_t end = item_end(s, i + 2);
      TokenStream item;
      for (size_t k = i + 2; k < end; ++k) item.push(s[k]);
      TokenStream result = qv::instrument(args, item);
      if (only) out_only << result.to_string() << "\n";
      out.append(result);
      i = end;
      continue;
    }
    const TokenTree& t = s[i++];
    if (t.is_group()) {
      TokenStream inner = expand_all(t.stream(), only, out_only);
      out.push(TokenTree::group(t.delimiter(), std::move(inner), t.span()));
    } else {
      out.push(t);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  bool only = false;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--only") == 0) {
      only = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << "usage: quorvel-expand [--only] FILE.rs|-\n";
      return 0;
    } else {
      file = argv[i];
    }
  }
  if (!file) {
    std::cerr << "usage: quorvel-expand [--only] FILE.rs|-\n";
    return 2;
  }
  std::string text;
  if (std::strcmp(file, "-") == 0) {
    text.assign(std::istreambuf_iterator<char>(std::cin), {});
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "quorvel-expand: cannot read " << file << "\n";
      return 1;
    }
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  qv::ErrorOr<TokenStream> tokens = qv::lex(text);
  if (!tokens) {
    const qv::Diagnostic& d = tokens.error();
    std::cerr << file << ":" << d.start.line << ":" << d.start.column << ": " << d.message << "\n";
    return 1;
  }
  try {
    TokenStream out = expand_all(*tokens, only, std::cout);
    if (!only) std::cout << out.to_string() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "quorvel-expand: internal error: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
