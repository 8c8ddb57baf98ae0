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

struct Call {
  TokenStream attr;
  TokenStream item;
};

// Every function under `#[instrument(...)]`: the arguments and the item after the attribute.
const std::vector<Call>& calls() {
  static const std::vector<Call> all = [] {
    std::vector<Call> out;
    auto trees = lex(crate_text());
    if (!trees) return out;
    for (const syntax::FnSite& site : syntax::find_functions(*trees)) {
      const TokenStream& s = *site.stream;
      if (site.end - site.begin < 2 || !s[site.begin].is_punct('#')) continue;
      const TokenStream& attr = s[site.begin + 1].stream();
      if (attr.empty() || attr.size() > 2 || !attr[0].is_ident("instrument")) continue;
      Call call;
      if (attr.size() == 2) call.attr = attr[1].stream();
      for (size_t i = site.begin + 2; i <= site.end; ++i) call.item.push(s[i]);
      out.push_back(std::move(call));
    }
    return out;
  }();
  return all;
}

void expand_all(benchmark::State& state) {
  const std::vector<Call>& all = calls();
  if (all.empty()) {
    state.SkipWithError("no functions (python3 and bench/expand/gen.py are needed)");
    return;
  }
  for (auto _ : state) {
    for (const Call& c : all) {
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
