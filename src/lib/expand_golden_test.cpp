// Expansion cases as data files: `src/expand/testdata/<topic>/<case>.rs` holds an annotated
// item, `<case>.expanded` beside it what the macro makes of it. The first top-level
// `#[instrument]` or `#[instrument(...)]` gives the argument tokens; everything after it is
// the item. Outputs are compared token by token, spans and layout aside.
//
// QUORVEL_UPDATE_GOLDEN=1 rewrites every expectation (and writes missing ones) from the
// current output; read the diff before committing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "instrument_attr.h"
#include "lib/driver.h"
#include "syntax/lexer.h"
#include "syntax/pretty.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

fs::path testdata() {
  return fs::path(QUORVEL_SOURCE_DIR) / "src/expand/testdata";
}

std::vector<std::string> cases() {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(testdata(), ec), end; !ec && it != end; ++it)
    if (it->is_regular_file() && it->path().extension() == ".rs")
      out.push_back(fs::relative(it->path(), testdata()).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, Expands) {
  fs::path source = testdata() / GetParam();
  ErrorOr<TokenStream> tokens = lex(read(source));
  ASSERT_TRUE(tokens.ok()) << source << ": " << tokens.error().message;

  // The first `#[instrument(..)]` gives the arguments, everything after it the item.
  std::optional<TokenStream> args;
  TokenStream item;
  for (size_t i = 0; i < tokens->size(); ++i) {
    if (args) {
      item.push((*tokens)[i]);
    } else if ((args = tools::instrument_args_at(*tokens, i))) {
      ++i;
    }
  }
  ASSERT_TRUE(args) << source << ": no #[instrument] attribute";

  // Text layout is for readers; lexing it again also drops invisible groups, which text
  // cannot show, so both sides are compared as text would carry them.
  std::string actual = syntax::pretty(instrument(*args, item));
  fs::path expected_path = fs::path(source).replace_extension(".expanded");
  const char* update = std::getenv("QUORVEL_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::ofstream(expected_path, std::ios::binary) << actual;
    return;
  }
  ASSERT_TRUE(fs::exists(expected_path))
      << expected_path << " is missing (QUORVEL_UPDATE_GOLDEN=1 writes it); the output is:\n"
      << actual;
  std::string expected = read(expected_path);
  ErrorOr<TokenStream> want = lex(expected);
  ASSERT_TRUE(want.ok()) << expected_path << ": " << want.error().message;
  ErrorOr<TokenStream> got = lex(actual);
  ASSERT_TRUE(got.ok()) << "the output does not lex: " << got.error().message << "\n" << actual;
  EXPECT_EQ(*got, *want) << GetParam() << "\n--- expected\n"
                         << expected << "--- actual\n"
                         << actual;
}

std::string case_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(0, info.param.size() - 3);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(cases()), case_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Golden);

}  // namespace
}  // namespace qv
