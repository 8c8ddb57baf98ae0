// How deep each construct may nest, and the stack that parsing and the tree operations use.
//
// BM_Limit/<construct>: counters `rustc` (the deepest rustc 1.95 compiles, see
// bench/nesting/README.md), `ours` (the deepest nesting parse_item_fn accepts, by
// bisection), `depth_units` (the parser's depth per level, measured under a limit of 1,024)
// and `ours_by_depth` (kMaxDepth / depth_units, which `ours` should match for constructs
// that the depth, not the tree's height, stops).
// BM_Stack/<construct>: at `ours`, the stack used by the parse on the large stack
// (`parse_KiB`, and `parse_B_per_level`) and, on the caller's stack, by printing, copying,
// equality, destruction and the visitor's walk (`tree_ops_KiB`: the largest of them), and
// by parse_item_fn itself before it moves to the large stack (`caller_parse_KiB`).
// Stacks are measured by painting a thread's stack before the work and finding the deepest
// byte it changed.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "deep_functions.h"
#include "syntax/lexer.h"
#include "syntax/parser.h"
#include "syntax/stack.h"

namespace {

using namespace qv;
using namespace qv::syntax;

using Construct = qv::deep::DeepFunction;

// Bytes of stack that `work` used, on a painted stack of `size` bytes.
size_t StackUsed(size_t size, const std::function<void()>& work) {
  void* mem = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return 0;
  std::memset(mem, 0xA5, size);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, mem, size);
  pthread_t t;
  auto start = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  pthread_create(&t, &attr, start, const_cast<std::function<void()>*>(&work));
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  const unsigned char* p = static_cast<const unsigned char*>(mem);
  size_t untouched = 0;
  while (untouched < size && p[untouched] == 0xA5) ++untouched;
  munmap(mem, size);
  return size - untouched;
}

// With `depth_limit` 0: through parse_item_fn, as the driver parses.
bool Parses(const Construct& k, int n, int depth_limit = 0) {
  auto ts = lex(k.make(n));
  if (!ts) return false;
  if (!depth_limit) return parse_item_fn(*ts).ok();
  auto ok = on_large_stack([&] {
    ParseContext ctx;
    ctx.depth_limit = depth_limit;
    return parse_item_fn(*ts, ctx).ok();
  });
  return ok && *ok;
}

// The deepest nesting that parses.
int OurLimit(const Construct& k, int depth_limit = 0) {
  int lo = 0, hi = 1;
  while (Parses(k, hi, depth_limit)) {
    lo = hi;
    hi *= 2;
    if (hi > (1 << 20)) return lo;
  }
  while (hi - lo > 1) {
    int mid = lo + (hi - lo) / 2;
    (Parses(k, mid, depth_limit) ? lo : hi) = mid;
  }
  return lo;
}

class Walk : public VisitorMut {};

void BM_Limit(benchmark::State& state, const Construct* k) {
  int ours = 0, at_1024 = 0;
  for (auto _ : state) {
    ours = OurLimit(*k);
    at_1024 = OurLimit(*k, 1024);
  }
  state.counters["rustc"] = k->rustc_depth;
  state.counters["ours"] = ours;
  double units = at_1024 ? 1024.0 / at_1024 : 0;
  state.counters["depth_units"] = units;
  state.counters["ours_by_depth"] = units ? ParseContext::kMaxDepth / units : 0;
}

void BM_Stack(benchmark::State& state, const Construct* k) {
  int n = OurLimit(*k);
  auto ts = lex(k->make(n));
  size_t parse = 0, ops = 0, host_parse = 0;
  for (auto _ : state) {
    NodeBox tree;
    parse = StackUsed(size_t{1} << 30, [&] {
      ParseContext ctx;
      ctx.depth_limit = ParseContext::kMaxDepth;
      auto r = parse_item_fn(*ts, ctx);
      if (r) tree = std::move(r).value();
    });
    if (!tree) {
      state.SkipWithError("no tree at the limit");
      return;
    }
    NodeBox copy;
    const size_t host = size_t{8} << 20;
    // The driver's call: the first try on the caller's stack, then the move to a large one.
    host_parse = StackUsed(host, [&] { benchmark::DoNotOptimize(parse_item_fn(*ts)); });
    ops = std::max({
        StackUsed(host, [&] { benchmark::DoNotOptimize(to_tokens(*tree)); }),
        StackUsed(host, [&] { copy = tree; }),
        StackUsed(host, [&] { benchmark::DoNotOptimize(equal(*copy, *tree)); }),
        StackUsed(host,
                  [&] {
                    Walk w;
                    w.visit(copy);
                  }),
        StackUsed(host, [&] { copy = NodeBox(); }),
    });
  }
  state.counters["depth"] = n;
  state.counters["parse_KiB"] = double(parse) / 1024;
  state.counters["parse_B_per_level"] = double(parse) / n;
  state.counters["tree_ops_KiB"] = double(ops) / 1024;
  state.counters["caller_parse_KiB"] = double(host_parse) / 1024;
}

int Register() {
  std::vector<const Construct*> all{&qv::deep::kDeepCalls};
  for (const Construct& k : qv::deep::kDeepFunctions) all.push_back(&k);
  for (const Construct* c : all) {
    const Construct& k = *c;
    benchmark::RegisterBenchmark((std::string("BM_Limit/") + k.name).c_str(), BM_Limit, &k)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_Stack/") + k.name).c_str(), BM_Stack, &k)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}
const int kRegistered = Register();

}  // namespace
