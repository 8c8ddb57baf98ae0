// Tree shapes as data files: each file of `src/syntax/testdata/trees/` holds many small cases,
// each a production, an input and the dump (tree_dump_test_util.h) of what the production
// makes of it.
//
//   # a comment: lines before a case, kept as they are
//   == expr: a + b * c          one input line after the colon
//   ExprBinary                  the expected dump, up to a blank or `#` line or the next case
//     ...
//
//   == item                     without a colon, the input is the lines up to a `--` line
//   fn f() {}
//   --
//   ItemFn
//
// In an input, `«...»` is an invisible group, as a macro_rules fragment hands it over. Tokens
// a production leaves unread end the dump as `rest: ...`; a failed parse is `error: <message>
// at <line>:<column>`. Every parse must also print back its input.
//
// QUORVEL_UPDATE_GOLDEN=1 rewrites every expectation from the current trees; read the diff
// before committing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "syntax/lexer.h"
#include "syntax/parser.h"
#include "syntax/tree_dump_test_util.h"

namespace qv::syntax {
namespace {

namespace fs = std::filesystem;

using Production = std::function<ErrorOr<NodeBox>(Cursor&)>;

const std::map<std::string, Production>& productions() {
  static const std::map<std::string, Production> kAll = {
      {"expr", [](Cursor& c) { return expr(c); }},
      {"expr_cond",
       [](Cursor& c) {
         return expr(c, ExprRestrictions{true, false});
       }},
      {"expr_stmt",
       [](Cursor& c) {
         return expr(c, ExprRestrictions{false, true});
       }},
      {"block", [](Cursor& c) { return block(c); }},
      {"stmt", [](Cursor& c) { return stmt(c); }},
      {"type", [](Cursor& c) { return type(c); }},
      {"type_no_plus", [](Cursor& c) { return type(c, TypeOptions{false}); }},
      {"pat", [](Cursor& c) { return pattern(c); }},
      {"pat_no_top_alt", [](Cursor& c) { return pattern_no_top_alt(c); }},
      {"path_type", [](Cursor& c) { return qualified_path(c, PathStyle::Type); }},
      {"path_expr", [](Cursor& c) { return qualified_path(c, PathStyle::Expr); }},
      {"path_mod", [](Cursor& c) { return path(c, PathStyle::Mod); }},
      {"generics", [](Cursor& c) { return opt_generic_params(c); }},
      {"where", [](Cursor& c) { return opt_where_clause(c); }},
      {"bounds", [](Cursor& c) { return type_bound_list(c); }},
      {"attr", [](Cursor& c) { return at_inner_attr(c) ? inner_attr(c) : outer_attr(c); }},
      {"vis", [](Cursor& c) { return opt_visibility(c); }},
      {"signature", [](Cursor& c) { return signature(c); }},
      {"item",
       [](Cursor& c) -> ErrorOr<NodeBox> {
         std::vector<Element> attrs;
         QV_RETURN_IF_ERROR(outer_attrs(c, attrs));
         return item(c, std::move(attrs));
       }},
  };
  return kAll;
}

fs::path testdata() {
  return fs::path(QUORVEL_SOURCE_DIR) / "src/syntax/testdata/trees";
}

std::vector<std::string> files() {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(testdata(), ec), end; !ec && it != end; ++it)
    if (it->is_regular_file() && it->path().extension() == ".trees")
      out.push_back(it->path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> read_lines(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Case {
  std::vector<std::string> before;  // comments and blank lines, kept on rewrite
  std::string header;               // the `==` line
  std::vector<std::string> block;   // a block input's lines, `--` excluded
  bool is_block = false;
  std::string production;
  std::string input;
  std::string expected;
  size_t line = 0;  // of the header, for messages
};

bool ends_expectation(const std::string& line) {
  return line.empty() || line[0] == '#' || line.rfind("==", 0) == 0;
}

// The cases of a file and the lines after the last one; false with `error` set on a malformed
// file.
bool parse_file(const std::vector<std::string>& lines, std::vector<Case>& cases,
                std::vector<std::string>& trailing, std::string& error) {
  std::vector<std::string> before;
  size_t i = 0;
  while (i < lines.size()) {
    const std::string& line = lines[i];
    if (line.rfind("== ", 0) != 0) {
      if (!line.empty() && line[0] != '#') {
        error = "line " + std::to_string(i + 1) + ": expected a `== production` case header";
        return false;
      }
      before.push_back(line);
      ++i;
      continue;
    }
    Case c;
    c.before = std::move(before);
    before.clear();
    c.header = line;
    c.line = i + 1;
    std::string rest = line.substr(3);
    size_t colon = rest.find(':');
    c.production = rest.substr(0, colon);
    while (!c.production.empty() && c.production.back() == ' ') c.production.pop_back();
    ++i;
    if (colon != std::string::npos) {
      c.input = rest.substr(colon + 1);
    } else {
      c.is_block = true;
      while (i < lines.size() && lines[i] != "--") c.block.push_back(lines[i++]);
      if (i == lines.size()) {
        error = "line " + std::to_string(c.line) + ": a block input ends with a `--` line";
        return false;
      }
      ++i;
      for (const std::string& b : c.block) c.input += b + "\n";
    }
    while (i < lines.size() && !ends_expectation(lines[i])) c.expected += lines[i++] + "\n";
    cases.push_back(std::move(c));
  }
  trailing = std::move(before);
  return true;
}

// `text` lexed, each `«...»` in it (nested ones too) an invisible group.
ErrorOr<TokenStream> lex_with_invisible(const std::string& text, bool& has_invisible) {
  static const std::string kOpen = "«", kClose = "»";
  std::string outer;
  std::vector<std::string> inner;
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, kOpen.size(), kOpen) != 0) {
      outer += text[i++];
      continue;
    }
    size_t depth = 0, j = i;
    for (; j < text.size(); ++j) {
      if (text.compare(j, kOpen.size(), kOpen) == 0) ++depth;
      if (text.compare(j, kClose.size(), kClose) == 0 && --depth == 0) break;
    }
    if (j == text.size()) return Diagnostic{"unclosed `«`", {}, {}};
    inner.push_back(text.substr(i + kOpen.size(), j - i - kOpen.size()));
    outer += " __qv_invisible_" + std::to_string(inner.size() - 1) + " ";
    i = j + kClose.size();
  }
  if (inner.empty()) return lex(text);
  has_invisible = true;
  LexOptions plain;
  plain.origins = false;
  QV_TRY(ts, lex(outer, plain));
  std::function<ErrorOr<TokenStream>(const TokenStream&)> fill =
      [&](const TokenStream& s) -> ErrorOr<TokenStream> {
    TokenStream out;
    for (const TokenTree& t : s) {
      if (t.is_ident() && t.text().rfind("__qv_invisible_", 0) == 0) {
        bool nested = false;
        QV_TRY(contents, lex_with_invisible(inner[std::stoul(t.text().substr(15))], nested));
        out.push(TokenTree::group(Delimiter::None, std::move(contents)));
      } else if (t.is_group()) {
        QV_TRY(contents, fill(t.stream()));
        out.push(TokenTree::group(t.delimiter(), std::move(contents), t.span(), t.open_span(),
                                  t.close_span()));
      } else {
        out.push(t);
      }
    }
    return out;
  };
  return fill(ts);
}

// What the case's production makes of its input, as its expectation reads.
std::string actual_dump(const Case& c, const Production& p) {
  bool has_invisible = false;
  ErrorOr<TokenStream> lexed = lex_with_invisible(c.input, has_invisible);
  if (!lexed.ok()) {
    ADD_FAILURE() << "line " << c.line << ": the input does not lex: " << lexed.error().message;
    return "";
  }
  const TokenStream& ts = *lexed;
  ParseContext ctx;
  Cursor cur(ts, ctx);
  ErrorOr<NodeBox> r = p(cur);
  if (!r.ok()) {
    const Diagnostic& d = r.error();
    return "error: " + d.message + " at " + std::to_string(d.start.line) + ":" +
           std::to_string(d.start.column) + "\n";
  }
  std::string out = *r ? tree_dump(**r) : "(nothing)\n";
  if (!cur.at_end()) {
    TokenStream rest;
    for (size_t k = cur.position(); k < ts.size(); ++k) rest.push(ts[k]);
    out += "rest: " + tokens_text(rest) + "\n";
  }
  if (ctx.unread) out += "unread: " + ctx.unread->message + "\n";

  if (!*r) {
    EXPECT_EQ(cur.position(), 0u) << "line " << c.line << ": tokens read for nothing";
    return out;
  }
  // Printing gives back the tokens read, as the input trees themselves where they came in.
  TokenStream printed = to_tokens(**r);
  TokenStream read;
  for (size_t k = 0; k < cur.position(); ++k) read.push(ts[k]);
  // A fragment's invisible group is printed again in parentheses where its contents could bind
  // otherwise: the golden shows where.
  if (has_invisible && !(printed == read)) {
    out += "printed: " + tokens_text(printed) + "\n";
  } else {
    EXPECT_EQ(printed, read) << "line " << c.line << ": printing gives " << tokens_text(printed);
  }
  if (!has_invisible && printed.size() == read.size()) {
    for (size_t k = 0; k < read.size(); ++k)
      EXPECT_EQ(printed[k].origin(), read[k].origin())
          << "line " << c.line << ": tree " << k << " was rebuilt";
  }
  return out;
}

class TreeGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(TreeGolden, Dumps) {
  fs::path file = testdata() / GetParam();
  std::vector<Case> cases;
  std::vector<std::string> trailing;
  std::string error;
  ASSERT_TRUE(parse_file(read_lines(file), cases, trailing, error)) << file << ": " << error;
  ASSERT_FALSE(cases.empty()) << file << " holds no case";

  const char* update = std::getenv("QUORVEL_UPDATE_GOLDEN");
  bool rewrite = update && std::string(update) == "1";
  std::string rewritten;
  for (const Case& c : cases) {
    SCOPED_TRACE(GetParam() + ":" + std::to_string(c.line) + ": " + c.header);
    auto p = productions().find(c.production);
    ASSERT_NE(p, productions().end()) << "no production `" << c.production << "`";
    std::string actual = actual_dump(c, p->second);
    if (!rewrite) {
      EXPECT_EQ(actual, c.expected) << "--- input\n" << c.input << "\n--- actual\n" << actual;
      continue;
    }
    // Cases stay apart by a blank line even where the file ran them together.
    if (&c != &cases.front() && (c.before.empty() || !c.before.front().empty())) rewritten += "\n";
    for (const std::string& b : c.before) rewritten += b + "\n";
    rewritten += c.header + "\n";
    for (const std::string& b : c.block) rewritten += b + "\n";
    if (c.is_block) rewritten += "--\n";
    rewritten += actual;
  }
  if (rewrite) {
    for (const std::string& t : trailing) rewritten += t + "\n";
    std::ofstream(file, std::ios::binary) << rewritten;
  }
}

std::string file_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(0, info.param.find('.'));
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, TreeGolden, ::testing::ValuesIn(files()), file_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TreeGolden);

}  // namespace
}  // namespace qv::syntax
