#include "conformance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "syntax/lexer.h"

namespace qv::syntax {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(std::string_view src) {
  auto ts = lex(src);
  EXPECT_TRUE(ts) << src;
  std::vector<std::string> names;
  if (!ts) return names;
  for (const FnSite& site : find_functions(*ts)) {
    std::string name;
    for (size_t i = site.begin; i < site.end; ++i) {
      if ((*site.stream)[i].is_ident("fn")) {
        name = (*site.stream)[i + 1].text();
        break;
      }
    }
    // The first tree of the site, to check that attributes and qualifiers belong to it.
    const TokenTree& first = (*site.stream)[site.begin];
    name += "@" + (first.is_punct() ? std::string(1, first.punct_char()) : first.text());
    if (site.in_macro_args) name += "!";
    names.push_back(name);
  }
  return names;
}

TEST(Conformance, FindsFunctions) {
  EXPECT_EQ(Names("#[a] pub(crate) const unsafe extern \"C\" fn f() {} fn g();"),
            (std::vector<std::string>{"f@#", "g@fn"}));
  EXPECT_EQ(Names("impl A { pub fn m(&self) { fn n() {} } } trait T { fn t(); }"),
            (std::vector<std::string>{"m@pub", "n@fn", "t@fn"}));
  EXPECT_EQ(
      Names("mod m { fn a() -> impl Fn() -> u8 { || 1 } } fn b<const N: u8>() -> S<{ N }> {}"),
      (std::vector<std::string>{"a@fn", "b@fn"}));
  // macro_rules bodies are skipped; other macros' arguments are marked
  EXPECT_EQ(
      Names("macro_rules! m { () => { fn x() {} } } cfg_if! { fn y() {} } fn z() { s(fn_ptr) }"),
      (std::vector<std::string>{"y@fn!", "z@fn"}));
  // a function type is no item, nor a signature that never ends
  EXPECT_EQ(Names("type F = fn(u8); weak! { fn w() -> u8 }"), (std::vector<std::string>{}));
}

// The attribute as the tools and tests read it (instrument_attr.h): bare or with arguments in
// parentheses, the name also under a path; other forms and other attributes are not it.
TEST(Conformance, InstrumentCallsOfEveryFormTheMacroIsWrittenIn) {
  auto ts =
      lex("#[instrument] fn a() {}\n"
          "#[instrument(level = \"debug\")] fn b() {}\n"
          "#[quorvel::instrument(ret)] fn c() {}\n"
          "#[instrument = 1] fn d() {}\n"
          "#[instrument[x]] fn e() {}\n"
          "#[instrumented] fn f() {}\n"
          "#[inline] #[instrument] fn g() {}\n");
  ASSERT_TRUE(ts);
  std::vector<std::string> found;
  for (const InstrumentCall& call : instrument_calls(*ts))
    found.push_back(call.item[1].text() + "(" + call.attr.to_string() + ")");
  EXPECT_EQ(found, (std::vector<std::string>{"a()", "b(level = \"debug\")", "c(ret)"}));
}

TEST(Conformance, ReportsFailuresWithPlace) {
  FileReport r = check_file("fn ok() {}\n\nfn bad() { let = ; }\n");
  EXPECT_FALSE(r.lex_error);
  EXPECT_EQ(r.functions, 2u);
  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_EQ(r.failures[0].name, "bad");
  EXPECT_EQ(r.failures[0].line, 3u);
  EXPECT_EQ(r.failures[0].column, 16u);
  EXPECT_FALSE(r.failures[0].mismatch);
}

// Deeper than the first try on the caller's stack: checked as the macro parses it.
TEST(Conformance, DeepFunctionsAsTheMacroParsesThem) {
  std::string deep = "fn deep() { ";
  for (int i = 0; i < 300; ++i) deep += "{ ";
  for (int i = 0; i < 300; ++i) deep += "} ";
  FileReport r = check_file(deep + "}\nfn bad() { let = ; }\n");
  EXPECT_EQ(r.functions, 2u);
  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_EQ(r.failures[0].name, "bad");
}

// Every function in the newer-syntax samples parses and prints back its own tokens.
TEST(Conformance, NewerSyntaxSamples) {
  fs::path dir = fs::path(QUORVEL_SOURCE_DIR) / "src/syntax/testdata/conformance";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".rs") files.push_back(e.path());
  }
  ASSERT_FALSE(files.empty());
  ConformanceTotals totals;
  for (const fs::path& p : files) {
    std::ifstream in(p);
    std::stringstream buf;
    buf << in.rdbuf();
    FileReport r = check_file(buf.str());
    EXPECT_FALSE(r.lex_error) << p << ": " << r.lex_error->message;
    EXPECT_GT(r.functions, 0u) << p;
    for (const FnFailure& f : r.failures) {
      ADD_FAILURE() << p.filename().string() << ":" << f.line << ":" << f.column << ": `" << f.name
                    << "`: " << f.message;
    }
    totals.add(r);
  }
  EXPECT_EQ(totals.passed(), totals.functions);
}

}  // namespace
}  // namespace qv::syntax
