// The engine as the macro runs it: every `#[instrument]` function of a crate sent through
// `quorvel_expand` the way the bridge first sends it (the body as text), and again with every
// tree walked when the engine asks for them. Built by run.sh with the build script's flags for
// cargo's opt-level 0, and counted under callgrind (instructions, not time: they repeat).
//
// Prints the number of functions, how many needed the trees, and a hash of every answer's
// bytes, so that a change meant to cost less can be seen to answer the same. With `--time N`
// (not under callgrind: it counts every call) it then runs every function N times more and
// prints the wall time per call, the fastest and the median of the N passes.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "conformance.h"
#include "entry_call.h"
#include "syntax/lexer.h"

namespace {

using namespace qv;

void hash(uint64_t& h, const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  h = (h ^ 0xFF) * 1099511628211ull;
}

}  // namespace

int main(int argc, char** argv) {
  int passes = 0;
  if (argc == 4 && std::string(argv[2]) == "--time") passes = std::atoi(argv[3]);
  if ((argc != 2 && argc != 4) || (argc == 4 && passes <= 0)) {
    std::fprintf(stderr, "usage: %s CRATE/src/lib.rs [--time N]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream buf;
  buf << in.rdbuf();
  auto lexed = lex(buf.str());
  std::vector<syntax::InstrumentCall> all =
      lexed ? syntax::instrument_calls(*lexed) : std::vector<syntax::InstrumentCall>{};
  if (all.empty()) {
    std::fprintf(stderr, "no #[instrument] functions in %s\n", argv[1]);
    return 1;
  }
  // Encoded before any expansion, as the bridge hands them over: not part of the count.
  std::vector<wire::EncodedInput> text, trees;
  for (const syntax::InstrumentCall& c : all) {
    text.push_back(wire::encode_input_text_body(c.attr, c.item));
    trees.push_back(wire::encode_input(c.attr, c.item));
  }
  uint64_t h = 14695981039346656037ull;
  size_t needed_trees = 0, failed = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    entry::Call answer = entry::call(text[i]);
    if (answer.status == wire::kNeedsTrees) {
      ++needed_trees;
      answer = entry::call(trees[i]);
    }
    if (answer.status != wire::kAnswered) ++failed;
    hash(h, answer.bytes);
  }
  std::printf("functions %zu\nneeded trees %zu\nfailed %zu\nanswers %016llx\n", all.size(),
              needed_trees, failed, static_cast<unsigned long long>(h));
  if (passes > 0) {
    std::vector<double> per_call;
    for (int p = 0; p < passes; ++p) {
      auto start = std::chrono::steady_clock::now();
      for (size_t i = 0; i < all.size(); ++i) {
        if (entry::call(text[i]).status == wire::kNeedsTrees) entry::call(trees[i]);
      }
      std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
      per_call.push_back(took.count() / double(all.size()));
    }
    std::sort(per_call.begin(), per_call.end());
    std::printf("wall per call %.1f us fastest, %.1f us median of %d passes\n", per_call.front(),
                per_call[per_call.size() / 2], passes);
  }
  return failed ? 1 : 0;
}
