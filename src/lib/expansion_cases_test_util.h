// The expansion cases of `src/expand/testdata/`, read the one way every test that runs them
// reads them: `<topic>/<case>.rs` holds an annotated item; the first top-level `#[instrument]`
// or `#[instrument(...)]` gives the argument tokens, everything after it is the item.
//
// In a case, `«...»` is an invisible group (as a `macro_rules` fragment such as `$e:expr`
// reaches the macro), with the spans of the two marks as its delimiters'; every other token
// keeps its place in the text. The marks are read anywhere, a comment or a literal included.
//
// QUORVEL_UPDATE_GOLDEN=1 makes `expected` rewrite every expectation from the current output.
//
// For tests only, and named *_test_util.h so that the packaged crate leaves it out.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "instrument_attr.h"
#include "syntax/lexer.h"

namespace qv::expansion_cases {

inline std::filesystem::path root() {
  return std::filesystem::path(QUORVEL_SOURCE_DIR) / "src/expand/testdata";
}

// Every case under `root()/under`, as paths relative to `root()`, sorted.
inline std::vector<std::string> list(const std::string& under = "") {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root() / under, ec), end; !ec && it != end; ++it)
    if (it->is_regular_file() && it->path().extension() == ".rs")
      out.push_back(fs::relative(it->path(), root()).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

inline std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

namespace detail {

using Place = std::pair<uint32_t, uint32_t>;  // line, column as the lexer counts them

inline TokenStream make_invisible(const TokenStream& s, const std::set<Place>& opens,
                                  const std::set<Place>& closes, size_t& made) {
  TokenStream out;
  for (const TokenTree& t : s) {
    if (!t.is_group()) {
      out.push(t);
      continue;
    }
    bool invisible = t.is_group(Delimiter::Parenthesis) &&
                     opens.count({t.open_span().line, t.open_span().column}) > 0 &&
                     closes.count({t.close_span().line, t.close_span().column}) > 0;
    made += invisible;
    TokenTree g = TokenTree::group(invisible ? Delimiter::None : t.delimiter(),
                                   make_invisible(t.stream(), opens, closes, made), t.span(),
                                   t.open_span(), t.close_span());
    g.set_origin(t.origin());
    out.push(std::move(g));
  }
  return out;
}

}  // namespace detail

// `text` lexed, each `«...»` an invisible group. Each mark stands in for a parenthesis of the
// same width in columns, so that every token keeps its line and column.
inline ErrorOr<TokenStream> lex(const std::string& text) {
  static const std::string kOpen = "«", kClose = "»";
  std::string plain;
  std::set<detail::Place> opens, closes;
  uint32_t line = 1, column = 1;
  for (size_t i = 0; i < text.size();) {
    bool open = text.compare(i, kOpen.size(), kOpen) == 0;
    bool close = text.compare(i, kClose.size(), kClose) == 0;
    if (open || close) {
      (open ? opens : closes).insert({line, column});
      plain += open ? '(' : ')';
      i += kOpen.size();
      ++column;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(text[i++]);
    plain += static_cast<char>(c);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  }
  QV_TRY(tokens, qv::lex(plain));
  if (opens.empty()) return tokens;
  size_t made = 0;
  TokenStream out = detail::make_invisible(tokens, opens, closes, made);
  if (made != opens.size() || made != closes.size())
    return Diagnostic("`«` and `»` do not pair up as a group of their own", Span::call_site());
  return out;
}

struct Case {
  TokenStream args;
  TokenStream item;
};

// The arguments of the first top-level `#[instrument(..)]` and the trees after it.
inline std::optional<Case> split(const TokenStream& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    std::optional<TokenStream> args = tools::instrument_args_at(s, i);
    if (!args) continue;
    Case c{std::move(*args), {}};
    for (size_t j = i + 2; j < s.size(); ++j) c.item.push(s[j]);
    return c;
  }
  return std::nullopt;
}

// Case `name` (a path relative to `root()`); a case that does not read fails the test.
inline std::optional<Case> load(const std::string& name) {
  ErrorOr<TokenStream> tokens = lex(read(root() / name));
  if (!tokens) {
    ADD_FAILURE() << name << ": " << tokens.error().message;
    return std::nullopt;
  }
  std::optional<Case> c = split(*tokens);
  if (!c) ADD_FAILURE() << name << ": no #[instrument] attribute";
  return c;
}

// What the case `name` expects in its file with extension `ext`, or nothing when there is
// nothing to compare: the expectation was just rewritten from `actual`, or it is missing (which
// fails the test, showing `actual`).
inline std::optional<std::string> expected(const std::string& name, const std::string& ext,
                                           const std::string& actual) {
  std::filesystem::path path = (root() / name).replace_extension(ext);
  const char* update = std::getenv("QUORVEL_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    return std::nullopt;
  }
  if (!std::filesystem::exists(path)) {
    ADD_FAILURE() << path << " is missing (QUORVEL_UPDATE_GOLDEN=1 writes it); the output is:\n"
                  << actual;
    return std::nullopt;
  }
  return read(path);
}

// A test name for case `name`: its path without the folder `under` and the extension, every
// character other than a letter or digit as `_`.
inline std::string test_name(const std::string& name, const std::string& under = "") {
  std::string out = name.substr(under.size(), name.size() - under.size() - 3);
  for (char& c : out)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return out;
}

}  // namespace qv::expansion_cases
