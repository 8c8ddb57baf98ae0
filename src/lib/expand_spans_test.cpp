// Where the tokens of an expansion point, as data files: `src/expand/testdata/spans/<case>.rs`
// holds an annotated item (read as expansion_cases_test_util.h says: `«...»` in it is an
// invisible group), `<case>.spans` beside it the expansion laid out as `syntax::pretty` lays it
// out, with its spans shown, and is compared with it as text. A mark stands where the span
// changes, and holds for the tokens after it up to the next mark:
//
//   ⟨3:9⟩x + y      `x`, `+` and `y` point at line 3, column 9 of the case file
//   ⟨⟩x             `x` and what follows are on the call site, as the text is where it starts
//   ⟨3:5⟩(a⟨⟩)      a group's delimiters are tokens of their own, each with its own span: here
//                   the opening one points at 3:5 and the closing one is on the call site
//   «a + 1»         an invisible group, such as a `$e:expr` fragment
//
// A position says where a span begins, as the compiler would point at it. These cases show
// where spans matter to a user (errors, hints, fields), not every token of the generated shape,
// which the `.expanded` cases pin.
//
// QUORVEL_UPDATE_GOLDEN=1 rewrites every expectation (and writes missing ones) from the
// current output; read the diff before committing it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "lib/driver.h"
#include "lib/expansion_cases_test_util.h"
#include "syntax/pretty.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
namespace cases = expansion_cases;

class SpansGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(SpansGolden, PointWhereTheyShould) {
  fs::path source = cases::root() / GetParam();
  ErrorOr<TokenStream> tokens = cases::lex(cases::read(source));
  ASSERT_TRUE(tokens.ok()) << source << ": " << tokens.error().message;
  std::optional<cases::Case> c = cases::split(*tokens);
  ASSERT_TRUE(c) << source << ": no #[instrument] attribute";

  syntax::PrettyOptions with_spans;
  with_spans.spans = true;
  std::string actual = syntax::pretty(instrument(c->args, c->item), with_spans);
  fs::path expected_path = fs::path(source).replace_extension(".spans");
  const char* update = std::getenv("QUORVEL_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::ofstream(expected_path, std::ios::binary) << actual;
    return;
  }
  ASSERT_TRUE(fs::exists(expected_path))
      << expected_path << " is missing (QUORVEL_UPDATE_GOLDEN=1 writes it); the output is:\n"
      << actual;
  EXPECT_EQ(actual, cases::read(expected_path)) << GetParam();
}

std::string spans_case_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(6, info.param.size() - 9);  // `spans/<name>.rs`
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, SpansGolden, ::testing::ValuesIn(cases::list("spans")),
                         spans_case_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SpansGolden);

}  // namespace
}  // namespace qv
