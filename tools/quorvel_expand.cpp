// quorvel-expand: prints what `#[instrument]` makes of the functions in a Rust file.
//
//   quorvel-expand FILE.rs        the whole file, each annotated item replaced
//   quorvel-expand --only FILE.rs just the replacements
//   (FILE may be `-` for standard input)
//
// The engine runs exactly as in the compiler, on tokens from our own lexer, and the result is
// laid out for reading; with `--only`, a method keeps the `impl` (or trait, or module) around
// it. Every compile error the expansion produced (a bad argument list, an item that is not a
// function, a `const fn`) is reported as `FILE:LINE:COL: message` on standard error, and the
// exit status is then 1; every warning the compiler would show (input that matches no
// argument) as `FILE:LINE:COL: warning: message`.
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/tokens.h"
#include "instrument_attr.h"
#include "lib/driver.h"
#include "syntax/lexer.h"
#include "syntax/literal.h"
#include "syntax/parser.h"
#include "syntax/pretty.h"

namespace {

using qv::Delimiter;
using qv::Span;
using qv::TokenStream;
using qv::TokenTree;
using qv::syntax::Cursor;

struct Reported {
  std::string message;
  Span at;
  bool warning = false;
};

// How many trees the item at the cursor spans. The item's own grammar decides where it ends,
// so an attribute on something other than a function takes that item and nothing more.
size_t item_length(const Cursor& c) {
  qv::syntax::ParseContext& ctx = c.ctx();
  {
    Cursor f = c.fork();
    std::vector<qv::syntax::Element> attrs;
    ctx.unread.reset();
    if (qv::syntax::outer_attrs(f, attrs).ok() && qv::syntax::item(f, std::move(attrs)).ok())
      return f.position() - c.position();
  }
  {
    // A function whose body does not parse: the signature, then the body's braces.
    Cursor f = c.fork();
    std::vector<qv::syntax::Element> attrs;
    if (qv::syntax::outer_attrs(f, attrs).ok() && qv::syntax::opt_visibility(f).ok() &&
        qv::syntax::signature(f).ok() && f.peek_group(Delimiter::Brace))
      return f.position() + 1 - c.position();
  }
  // Anything else: up to the first `;` or brace group.
  for (size_t n = 0; c.peek(n); ++n)
    if (c.peek_punct(';', n) || c.peek_group(Delimiter::Brace, n)) return n + 1;
  return c.remaining();
}

// The note of `#[deprecated(.., note = "..")]`, the device by which an expansion warns: the
// compiler reports it where the note's span points.
void find_warning(const TokenStream& attr, Span fallback, std::vector<Reported>& out) {
  if (attr.size() != 2 || !attr[0].is_ident("deprecated") || !attr[1].is_group()) return;
  const TokenStream& args = attr[1].stream();
  for (size_t k = 0; k + 2 < args.size(); ++k) {
    if (!args[k].is_ident("note") || !args[k + 1].is_punct('=') || !args[k + 2].is_literal())
      continue;
    std::optional<std::string> v = qv::string_value(args[k + 2].text());
    Span at = args[k + 2].span();
    if (v) out.push_back(Reported{*v, at.line ? at : fallback, true});
  }
}

// Every `compile_error!` of an expansion, with its message, and every warning.
void find_errors(const TokenStream& s, Span fallback, std::vector<Reported>& out) {
  for (size_t i = 0; i < s.size(); ++i) {
    const TokenTree& t = s[i];
    if (t.is_group(Delimiter::Bracket) && i > 0 && s[i - 1].is_punct('#'))
      find_warning(t.stream(), fallback, out);
    if (t.is_group()) {
      find_errors(t.stream(), fallback, out);
      continue;
    }
    if (!t.is_ident("compile_error") || i + 2 >= s.size() || !s[i + 1].is_punct('!') ||
        !s[i + 2].is_group())
      continue;
    std::string message = "compile error";
    for (const TokenTree& m : s[i + 2].stream()) {
      std::optional<std::string> v =
          m.is_literal() ? qv::string_value(m.text()) : std::optional<std::string>();
      if (v) {
        message = *v;
        break;
      }
    }
    // Tokens on the call site have no position of their own: the attribute's is used.
    out.push_back(Reported{message, t.span().line ? t.span() : fallback});
    i += 2;
  }
}

// Whether the tokens before a brace group make it the body of an `impl`, a trait or a module,
// whose header a method shown alone keeps: `#[cfg(x)] unsafe impl<T> Tr for X<T> where ..`.
bool container_header(const TokenStream& s, size_t begin, size_t end) {
  size_t k = begin;
  while (k + 1 < end && s[k].is_punct('#') && s[k + 1].is_group(Delimiter::Bracket)) k += 2;
  if (k < end && s[k].is_ident("pub")) {
    ++k;
    if (k < end && s[k].is_group(Delimiter::Parenthesis)) ++k;
  }
  while (k < end && (s[k].is_ident("unsafe") || s[k].is_ident("default"))) ++k;
  return k < end && (s[k].is_ident("impl") || s[k].is_ident("trait") || s[k].is_ident("mod"));
}

struct Expander {
  bool only = false;
  std::vector<TokenStream> replacements;
  std::vector<Reported> errors;

  TokenStream stream(const TokenStream& s) {
    qv::syntax::ParseContext ctx;
    Cursor c(s, ctx);
    TokenStream out;
    size_t item_begin = 0;  // where the item at the cursor began, for its header
    while (!c.at_end()) {
      size_t at = c.position();
      if (std::optional<TokenStream> args = qv::tools::instrument_args(c.peek(0), c.peek(1))) {
        Span attr_span = c.bump().span();
        c.bump();
        size_t n = item_length(c);
        TokenStream item;
        item.reserve(n);
        for (size_t k = 0; k < n; ++k) item.push(c.bump());
        TokenStream result = qv::instrument(*args, item);
        find_errors(result, attr_span, errors);
        if (only) replacements.push_back(result);
        out.append(std::move(result));
        item_begin = c.position();
        continue;
      }
      const TokenTree& t = c.bump();
      if (t.is_group()) {
        size_t before = replacements.size();
        out.push(TokenTree::group(t.delimiter(), stream(t.stream()), t.span(), t.open_span(),
                                  t.close_span()));
        bool body = t.is_group(Delimiter::Brace);
        if (only && body && replacements.size() > before && container_header(s, item_begin, at))
          wrap(s, item_begin, at, before);
        if (body) item_begin = c.position();
      } else {
        out.push(t);
        if (t.is_punct(';')) item_begin = c.position();
      }
    }
    return out;
  }

  // The replacements from `first` on, found in a body, put back in it under its header.
  void wrap(const TokenStream& s, size_t begin, size_t end, size_t first) {
    TokenStream body;
    for (size_t k = first; k < replacements.size(); ++k) body.append(std::move(replacements[k]));
    replacements.resize(first);
    TokenStream whole;
    for (size_t k = begin; k < end; ++k) whole.push(s[k]);
    whole.push(TokenTree::group(Delimiter::Brace, std::move(body)));
    replacements.push_back(std::move(whole));
  }
};

constexpr const char* kUsage = "usage: quorvel-expand [--only] FILE.rs|-\n";

}  // namespace

int main(int argc, char** argv) {
  bool only = false;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--only") == 0) {
      only = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << kUsage;
      return 0;
    } else if (!file) {
      file = argv[i];
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (!file) {
    std::cerr << kUsage;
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
  auto where = [&](Span s) {
    return std::string(file) + ":" + std::to_string(s.line) + ":" + std::to_string(s.column);
  };
  qv::ErrorOr<TokenStream> tokens = qv::lex(text);
  if (!tokens) {
    std::cerr << where(tokens.error().start) << ": " << tokens.error().message << "\n";
    return 1;
  }
  Expander e;
  e.only = only;
  try {
    TokenStream out = e.stream(*tokens);
    if (only) {
      for (size_t i = 0; i < e.replacements.size(); ++i)
        std::cout << (i ? "\n" : "") << qv::syntax::pretty(e.replacements[i]);
    } else {
      std::cout << qv::syntax::pretty(out);
    }
  } catch (const std::exception& ex) {
    std::cerr << "quorvel-expand: internal error: " << ex.what() << "\n";
    return 1;
  }
  bool failed = false;
  for (const Reported& r : e.errors) {
    std::cerr << where(r.at) << (r.warning ? ": warning: " : ": ") << r.message << "\n";
    failed = failed || !r.warning;
  }
  return failed ? 1 : 0;
}
