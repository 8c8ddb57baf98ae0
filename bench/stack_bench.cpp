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

#include "syntax/lexer.h"
#include "syntax/parser.h"
#include "syntax/stack.h"

namespace {

using namespace qv;
using namespace qv::syntax;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct Construct {
  const char* name;
  int rustc;
  std::string (*make)(int n);
};

const Construct kConstructs[] = {
    {"blocks", 776,
     [](int n) { return "fn f() { " + Repeat("{ ", n) + "0" + Repeat(" }", n) + " }"; }},
    {"parens", 1184,
     [](int n) { return "fn f() { " + Repeat("(", n) + "0" + Repeat(")", n) + " }"; }},
    {"closures", 1184, [](int n) { return "fn f() { let _c = " + Repeat("|| ", n) + "0; }"; }},
    {"unary", 5440, [](int n) { return "fn f() -> i32 { " + Repeat("- ", n) + "1 }"; }},
    {"refs", 2944, [](int n) { return "fn f() { let _x = " + Repeat("& ", n) + "0; }"; }},
    {"ref_types", 3456, [](int n) { return "fn f(_x: " + Repeat("& ", n) + "u8) {}"; }},
    {"calls", 5216,
     [](int n) { return "fn f() { " + Repeat("g(", n) + "0" + Repeat(")", n) + " }"; }},
    {"nested_ifs", 720,
     [](int n) {
       return "fn f() { " + Repeat("if b { ", n) + "0" + Repeat(" } else { 1 }", n) + " }";
     }},
    {"else_ifs", 12800,
     [](int n) { return "fn f() { " + Repeat("if x == 0 { 0 } else ", n) + "{ 1 } }"; }},
    {"matches", 856,
     [](int n) {
       return "fn f() { " + Repeat("match x { _ => ", n) + "0" + Repeat(" }", n) + " }";
     }},
    {"binary_chain", 5312, [](int n) { return "fn f() { x" + Repeat(" + x", n) + " }"; }},
    {"method_chain", 5312, [](int n) { return "fn f() { x" + Repeat(".clone()", n) + " }"; }},
    {"cast_chain", 5312, [](int n) { return "fn f() { x" + Repeat(" as i32", n) + " }"; }},
    {"assign_chain", 2736, [](int n) { return "fn f() { _a = " + Repeat("_a = ", n) + "(); }"; }},
    {"patterns", 2416,
     [](int n) { return "fn f() { let " + Repeat("(", n) + "y" + Repeat(")", n) + " = x; }"; }},
    {"fn_items", 568,
     [](int n) { return "fn f() { " + Repeat("fn g() { ", n) + Repeat("}", n) + " }"; }},
    {"fn_ptr_types", 2176, [](int n) { return "fn f(_x: " + Repeat("fn() -> ", n) + "u8) {}"; }},
    {"generic_types", 4128,
     [](int n) { return "fn f(_x: " + Repeat("Option<", n) + "u8" + Repeat(">", n) + ") {}"; }},
    {"tuples", 1184,
     [](int n) { return "fn f() { let _x = " + Repeat("(", n) + "0" + Repeat(",)", n) + "; }"; }},
    {"arrays", 1032,
     [](int n) { return "fn f() { let _x = " + Repeat("[", n) + "0" + Repeat("]", n) + "; }"; }},
    {"tuple_types", 3616,
     [](int n) { return "fn f(_x: " + Repeat("(", n) + "u8" + Repeat(",)", n) + ") {}"; }},
    {"tuple_patterns", 1184,
     [](int n) { return "fn f() { let " + Repeat("(", n) + "_y" + Repeat(",)", n) + " = x; }"; }},
    {"path_generics", 4128,
     [](int n) {
       return "fn f() { let _x = " + Repeat("Option::<", n) + "u8" + Repeat(">", n) + "::None; }";
     }},
};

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
  state.counters["rustc"] = k->rustc;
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
  for (const Construct& k : kConstructs) {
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
