// The argument grammar, table-driven: every `*.test` file in src/attr/testdata holds cases of
// argument text (the lines up to a blank line) followed by `-> ` lines, the parsed value
// rendered compactly or the error with the place it points at. `#` lines are comments.
//
// QUORVEL_UPDATE_GOLDEN=1 rewrites the `-> ` lines from what the parser does now.
#include "attr/args.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "syntax/lexer.h"

namespace qv::attr {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUnrecognized =
    "expected one of: `name`, string literal, `target`, `parent`, `follows_from`, `level`, "
    "`skip`, `skip_all`, `fields`, `err`, `ret`, `,`";

std::string Where(Span s) {
  if (s.is_call_site()) return "call-site";
  return std::to_string(s.line) + ":" + std::to_string(s.column);
}

std::string Text(const TokenStream& ts) {
  return ts.to_string();
}

std::string Text(const syntax::NodeBox& n) {
  return n ? syntax::to_tokens(*n).to_string() : "<none>";
}

std::string Event(const EventArgs& e) {
  static const char* const kModes[] = {"Default", "Display", "Debug"};
  std::string out = std::string("mode=") + kModes[static_cast<int>(e.mode)];
  if (e.level_arg) out += " level=" + Text(e.level_arg->tokens());
  return out;
}

// Every token of `t` (group delimiters and contents included) on `s`.
bool AllOn(const TokenTree& t, Span s) {
  if (t.span() != s) return false;
  if (!t.is_group()) return true;
  if (t.open_span() != s || t.close_span() != s) return false;
  for (const TokenTree& inner : t.stream())
    if (!AllOn(inner, s)) return false;
  return true;
}

// The lines that describe a parse: only what differs from the default value.
std::vector<std::string> Describe(const InstrumentArgs& a) {
  std::vector<std::string> out;
  if (a.level_arg) out.push_back("level: " + Text(a.level_arg->tokens()));
  if (a.name) {
    out.push_back(std::string("name: ") +
                  (a.name->kind == LitStrOrIdent::Kind::LitStr ? "str " : "ident ") +
                  a.name->token.to_string());
  }
  if (a.target_arg) out.push_back("target: " + Text(a.target()));
  if (a.parent) out.push_back("parent: " + Text(a.parent));
  if (a.follows_from) out.push_back("follows_from: " + Text(a.follows_from));
  if (!a.skip_names.empty()) {
    std::string s = "skip:";
    for (const TokenTree& t : a.skip_names) s += " " + t.text();
    out.push_back(s);
  }
  if (a.skip_all) out.push_back("skip_all");
  if (a.fields) {
    TokenStream ts;
    a.fields->render(ts);
    out.push_back("fields: " + (ts.empty() ? std::string("(empty)") : Text(ts)));
  }
  if (a.err_event) out.push_back("err: " + Event(*a.err_event));
  if (a.ret_event) out.push_back("ret: " + Event(*a.ret_event));
  for (const Diagnostic& w : a.collected_warnings) {
    std::string line = "warning " + Where(w.start);
    if (w.message != kUnrecognized) line += ": " + w.message;
    out.push_back(line);
  }
  if (out.empty()) out.push_back("default");
  return out;
}

// Checks that hold for every list that parses; failures are reported against `text`.
void CheckInvariants(const std::string& text, const InstrumentArgs& a) {
  // The warning block: one brace group on the call site, one unit of 5 trees (two
  // attributes and the block) per warning, every token of a unit on its record's span.
  TokenStream block = a.warnings();
  ASSERT_EQ(block.size(), 1u) << text;
  ASSERT_TRUE(block[0].is_group(Delimiter::Brace)) << text;
  EXPECT_TRUE(block[0].span().is_call_site()) << text;
  const TokenStream& units = block[0].stream();
  ASSERT_EQ(units.size(), 5 * a.collected_warnings.size()) << text;
  for (size_t i = 0; i < units.size(); ++i) {
    EXPECT_TRUE(AllOn(units[i], a.collected_warnings[i / 5].start))
        << text << ": warning unit " << i / 5 << " tree " << i % 5 << " is not on its span";
  }
  // A copy is deep and renders the same.
  InstrumentArgs copy = a;
  EXPECT_EQ(Describe(copy), Describe(a)) << text;
}

struct Case {
  std::vector<std::string> comments;  // the `#` lines before it
  bool has_input = false;             // a block of comments only has none
  std::string input;                  // the line `<empty>` stands for no text at all
  std::vector<std::string> expected;
};

std::vector<Case> ReadCases(const fs::path& file) {
  std::ifstream in(file);
  std::vector<Case> cases;
  Case cur;
  auto flush = [&] {
    if (cur.has_input || !cur.comments.empty()) cases.push_back(cur);
    cur = Case{};
  };
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) {
      flush();
    } else if (line.rfind("-> ", 0) == 0) {
      cur.expected.push_back(line.substr(3));
    } else if (line[0] == '#' && !cur.has_input) {
      cur.comments.push_back(line);
    } else {
      if (cur.has_input) cur.input += "\n";
      cur.input += line;
      cur.has_input = true;
    }
  }
  flush();
  return cases;
}

std::vector<std::string> ParseAndDescribe(const std::string& text) {
  std::string input = text == "<empty>" ? "" : text;
  auto tokens = lex(input);
  if (!tokens) return {"lex error: " + tokens.error().message};
  auto args = parse_args(*tokens);
  if (!args) return {"error " + Where(args.error().start) + ": " + args.error().message};
  CheckInvariants(input, *args);
  return Describe(*args);
}

std::vector<fs::path> TestFiles() {
  std::vector<fs::path> files;
  fs::path dir = fs::path(QUORVEL_SOURCE_DIR) / "src/attr/testdata";
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".test") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(ArgsTable, EveryCase) {
  const char* update_env = std::getenv("QUORVEL_UPDATE_GOLDEN");
  bool update = update_env && std::string(update_env) == "1";
  std::vector<fs::path> files = TestFiles();
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    std::vector<Case> cases = ReadCases(file);
    std::ostringstream rewritten;
    for (size_t i = 0; i < cases.size(); ++i) {
      Case& k = cases[i];
      if (i) rewritten << "\n";
      for (const std::string& c : k.comments) rewritten << c << "\n";
      if (!k.has_input) continue;
      std::vector<std::string> got = ParseAndDescribe(k.input);
      if (!update) {
        EXPECT_EQ(got, k.expected) << file.filename().string() << ": " << k.input;
      }
      rewritten << k.input << "\n";
      for (const std::string& line : got) rewritten << "-> " << line << "\n";
    }
    if (update) std::ofstream(file) << rewritten.str();
  }
}

}  // namespace
}  // namespace qv::attr
