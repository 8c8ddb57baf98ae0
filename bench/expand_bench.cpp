// The whole engine's expansion, decode and encode aside: `qv::instrument` over the 1,000
// functions of the `cargo check` benchmark's crate (bench/expand/gen.py, its default seed).
//
// BM_Expand: all functions per iteration, items/s is functions per second. BM_ExpandOnce: one
// pass, for instruction counts under callgrind (bench/ENGINE_SPEED.md says how). The crate is
// read from $QUORVEL_EXPAND_CRATE when set, else generated into a temporary folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "conformance.h"
#include "lib/driver.h"
#include "syntax/lexer.h"

namespace {

namespace fs = std::filesystem;
using namespace qv;

std::string crate_text() {
  fs::path file;
  if (const char* given = std::getenv("QUORVEL_EXPAND_CRATE")) {
    file = given;
  } else {
    fs::path dir = fs::temp_directory_path() / "quorvel-expand-bench";
    file = dir / "src" / "lib.rs";
    std::string cmd = "python3 " QUORVEL_SOURCE_DIR "/bench/expand/gen.py '" + dir.string() +
                      "' --attr instrument --runtime-path . --identity-path . --refs-path .";
    if (!fs::exists(file) && std::system(cmd.c_str()) != 0) return {};
  }
  std::ifstream in(file);
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

// Every function under `#[instrument(...)]` of the crate, lexed once.
const std::vector<syntax::InstrumentCall>& calls() {
  static const std::vector<syntax::InstrumentCall> all = [] {
    auto trees = lex(crate_text());
    return trees ? syntax::instrument_calls(*trees) : std::vector<syntax::InstrumentCall>{};
  }();
  return all;
}

void expand_all(benchmark::State& state) {
  const std::vector<syntax::InstrumentCall>& all = calls();
  if (all.empty()) {
    state.SkipWithError("no functions (python3 and bench/expand/gen.py are needed)");
    return;
  }
  for (auto _ : state) {
    for (const syntax::InstrumentCall& c : all) {
      TokenStream out = instrument(c.attr, c.item);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(all.size()));
  state.counters["functions"] = double(all.size());
}

void BM_Expand(benchmark::State& state) {
  expand_all(state);
}
BENCHMARK(BM_Expand)->Unit(benchmark::kMillisecond);

void BM_ExpandOnce(benchmark::State& state) {
  expand_all(state);
}
BENCHMARK(BM_ExpandOnce)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
