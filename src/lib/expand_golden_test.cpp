// Expansion cases as data files: `src/expand/testdata/<topic>/<case>.rs` holds an annotated
// item (read as expansion_cases_test_util.h says), `<case>.expanded` beside it what the macro
// makes of it. Outputs are compared token by token, spans and layout aside; the cases of
// `spans/` are compared with their spans instead (expand_spans_test.cpp).
//
// QUORVEL_UPDATE_GOLDEN=1 rewrites every expectation (and writes missing ones) from the
// current output; read the diff before committing it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/driver.h"
#include "lib/expansion_cases_test_util.h"
#include "syntax/pretty.h"

namespace qv {
namespace {

namespace cases = expansion_cases;

std::vector<std::string> token_cases() {
  std::vector<std::string> out;
  for (std::string& c : cases::list())
    if (c.rfind("spans/", 0) != 0) out.push_back(std::move(c));
  return out;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, Expands) {
  std::optional<cases::Case> c = cases::load(GetParam());
  if (!c) return;
  // Text layout is for readers; lexing it again also drops invisible groups, which text
  // cannot show, so both sides are compared as text would carry them.
  std::string actual = syntax::pretty(instrument(c->args, c->item));
  std::optional<std::string> expected = cases::expected(GetParam(), ".expanded", actual);
  if (!expected) return;
  ErrorOr<TokenStream> want = lex(*expected);
  ASSERT_TRUE(want.ok()) << GetParam()
                         << ": the expectation does not lex: " << want.error().message;
  ErrorOr<TokenStream> got = lex(actual);
  ASSERT_TRUE(got.ok()) << "the output does not lex: " << got.error().message << "\n" << actual;
  EXPECT_EQ(*got, *want) << GetParam() << "\n--- expected\n"
                         << *expected << "--- actual\n"
                         << actual;
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(token_cases()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return cases::test_name(info.param);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Golden);

}  // namespace
}  // namespace qv
