// Expansion cases as data files: `src/expand/testdata/<topic>/<case>.rs` holds an annotated
// item (read as expansion_cases_test_util.h says), `<case>.expanded` beside it what the macro
// makes of it. Outputs are compared token by token, spans and layout aside; the cases of
// `spans/` are compared with their spans instead (expand_spans_test.cpp).
//
// QUORVEL_UPDATE_GOLDEN=1 rewrites every expectation (and writes missing ones) from the
// current output; read the diff before committing it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/driver.h"
#include "lib/expansion_cases_test_util.h"
#include "syntax/pretty.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
namespace cases = expansion_cases;

std::vector<std::string> token_cases() {
  std::vector<std::string> out;
  for (std::string& c : cases::list())
    if (c.rfind("spans/", 0) != 0) out.push_back(std::move(c));
  return out;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, Expands) {
  fs::path source = cases::root() / GetParam();
  ErrorOr<TokenStream> tokens = cases::lex(cases::read(source));
  ASSERT_TRUE(tokens.ok()) << source << ": " << tokens.error().message;
  std::optional<cases::Case> c = cases::split(*tokens);
  ASSERT_TRUE(c) << source << ": no #[instrument] attribute";

  // Text layout is for readers; lexing it again also drops invisible groups, which text
  // cannot show, so both sides are compared as text would carry them.
  std::string actual = syntax::pretty(instrument(c->args, c->item));
  fs::path expected_path = fs::path(source).replace_extension(".expanded");
  const char* update = std::getenv("QUORVEL_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::ofstream(expected_path, std::ios::binary) << actual;
    return;
  }
  ASSERT_TRUE(fs::exists(expected_path))
      << expected_path << " is missing (QUORVEL_UPDATE_GOLDEN=1 writes it); the output is:\n"
      << actual;
  std::string expected = cases::read(expected_path);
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

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(token_cases()), case_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Golden);

}  // namespace
}  // namespace qv
