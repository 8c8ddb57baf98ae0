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

#include <string>

#include "lib/driver.h"
#include "lib/expansion_cases_test_util.h"
#include "syntax/pretty.h"

namespace qv {
namespace {

namespace cases = expansion_cases;

class SpansGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(SpansGolden, PointWhereTheyShould) {
  std::optional<cases::Case> c = cases::load(GetParam());
  if (!c) return;
  syntax::PrettyOptions with_spans;
  with_spans.spans = true;
  std::string actual = syntax::pretty(instrument(c->args, c->item), with_spans);
  std::optional<std::string> expected = cases::expected(GetParam(), ".spans", actual);
  if (!expected || actual == *expected) return;
  // As text, from the first line that differs: gtest would escape every mark.
  size_t line = 1, at = 0;
  for (size_t i = 0; i < actual.size() && i < expected->size() && actual[i] == (*expected)[i]; ++i)
    if (actual[i] == '\n') {
      ++line;
      at = i + 1;
    }
  ADD_FAILURE() << GetParam() << " differs from line " << line << " on\n--- expected\n"
                << expected->substr(at) << "--- actual\n"
                << actual.substr(at);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpansGolden, ::testing::ValuesIn(cases::list("spans")),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return cases::test_name(info.param, "spans/");
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SpansGolden);

}  // namespace
}  // namespace qv
