// Huge input: `qv::instrument` over one function whose body has 1k, 10k and 100k lines, each a
// statement (`let v17 = v16 + 17 * 3;`). The argument of each benchmark is the line count;
// items/s is lines per second, so a flat rate over the three sizes is time linear in the size.
// The lexing of the function is outside the timed loop. bench/huge/RESULTS.md has the figures.
#include <benchmark/benchmark.h>

#include <string>

#include "lib/driver.h"
#include "syntax/lexer.h"

namespace {

using namespace qv;

std::string function_of(int lines) {
  std::string text = "fn huge(x: u64) -> u64 {\n    let v0 = x;\n";
  for (int i = 1; i < lines; ++i)
    text += "    let v" + std::to_string(i) + " = v" + std::to_string(i - 1) + " + " +
            std::to_string(i) + " * 3;\n";
  text += "    v" + std::to_string(lines - 1) + "\n}\n";
  return text;
}

void BM_HugeFunction(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  auto item = lex(function_of(lines));
  if (!item) {
    state.SkipWithError("the generated function does not lex");
    return;
  }
  const TokenStream attr;
  for (auto _ : state) {
    TokenStream out = instrument(attr, *item);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_HugeFunction)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
