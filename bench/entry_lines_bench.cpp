// One huge function through the real entry, as the bridge sends it: with the body as one text
// (the macro's first try, which hands a body that is only wrapped back whole without reading
// it) and with every tree walked (the fallback). Per line, both should stay flat with size.
#include <benchmark/benchmark.h>

#include <string>

#include "entry_call.h"
#include "syntax/lexer.h"

namespace qv {
namespace {

TokenStream lexed(const std::string& text) {
  ErrorOr<TokenStream> t = lex(text);
  return t ? *t : TokenStream{};
}

std::string huge_function(int64_t lines) {
  std::string item = "fn f(a: u32, b: &str) -> u64 {\n";
  for (int64_t i = 0; i < lines; ++i)
    item += "    let x" + std::to_string(i) + " = a.wrapping_add(" + std::to_string(i) + ");\n";
  item += "    0\n}\n";
  return item;
}

void run(benchmark::State& state, bool text_body) {
  TokenStream attr = lexed("level = \"debug\", skip(b)");
  TokenStream item = lexed(huge_function(state.range(0)));
  wire::EncodedInput in =
      text_body ? wire::encode_input_text_body(attr, item) : wire::encode_input(attr, item);
  for (auto _ : state) {
    entry::Call c = entry::call(in);
    if (c.status != wire::kAnswered) state.SkipWithError("the entry did not answer");
    benchmark::DoNotOptimize(c.bytes.data());
  }
  state.counters["lines"] = double(state.range(0));
  state.counters["ns_per_line"] =
      benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void BM_EntryBodyAsText(benchmark::State& state) {
  run(state, true);
}
void BM_EntryEveryTree(benchmark::State& state) {
  run(state, false);
}
BENCHMARK(BM_EntryBodyAsText)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntryEveryTree)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
