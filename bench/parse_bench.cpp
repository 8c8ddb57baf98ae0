// Lexing and parsing throughput over whole files, and whether it stays linear.
//
// BM_ParseGenerated/N: N copies of a block of typical functions (about 64 KiB each);
// doubling N should double the time. BM_ParseStd/N: N copies of some standard-library
// sources, when rust-src is installed. BM_LongBody/N: one function of N statements.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "conformance.h"
#include "syntax/lexer.h"
#include "syntax/parser.h"

namespace {

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::syntax;

// Four functions per block, two of them methods inside an `impl`. The raw string has an empty
// delimiter, so the Rust text must not contain a closing parenthesis directly followed by a double
// quote: that would end it early.
const char* kFunctions = R"(
/// Documented.
#[inline]
pub fn lookup<'a, K: Eq + std::hash::Hash, V>(map: &'a HashMap<K, V>, key: &K) -> Option<&'a V> {
    let found = map.get(key)?;
    if let Some(v) = Some(found) && true { return Some(v); }
    Some(found)
}

impl<T: Clone> Stack<T> {
    pub fn push_all(&mut self, items: &[T]) -> usize {
        let mut n = 0;
        for item in items.iter().filter(|x| x.is_valid()) {
            self.items.push(item.clone());
            n += 1;
        }
        match n {
            0 => log::debug!("nothing pushed"),
            1..=9 => {}
            _ => self.grow(n * 2 + 1),
        }
        n
    }

    async fn drain(&mut self, sink: impl Sink<T> + Send) -> Result<(), Error> {
        while let Some(x) = self.items.pop() {
            sink.send(x).await.map_err(|e| Error::new(format!("send failed: {e}")))?;
        }
        Ok(())
    }
}

fn arithmetic(a: i64, b: i64, c: &[i64; 4]) -> i64 {
    let x = (a * b + c[0] - c[1] / 2) << 3 | (c[2] & 0xff) ^ !c[3];
    let y = if x > 0 { x as u64 } else { (-x) as u64 };
    let s = Point { x: 1, y: 2, ..Default::default() };
    let Point { x: px, .. } = s;
    x + y as i64 + px
}
)";

std::string generated(size_t copies) {
  // Whole blocks are added until the unit reaches 65,536 bytes, so it ends slightly above 64 KiB
  // and never inside a function.
  std::string unit;
  while (unit.size() < 64 * 1024) unit += kFunctions;
  std::string out;
  out.reserve(unit.size() * copies);
  for (size_t i = 0; i < copies; ++i) out += unit;
  return out;
}

// Lex the text, find every function and parse it in full.
size_t lex_and_parse(const std::string& text) {
  auto trees = lex(text);
  // Text that does not lex gives 0, which then shows as `functions` 0 in the results.
  if (!trees) return 0;
  size_t parsed = 0;
  // `end` is inclusive, hence the `<=` below. The site's tokens are copied into a stream of their
  // own so that the cursor sees one function and nothing after it; that copy is part of the
  // measured time.
  for (const FnSite& site : find_functions(*trees)) {
    TokenStream input;
    for (size_t i = site.begin; i <= site.end; ++i) input.push((*site.stream)[i]);
    // A fresh context for each function, so nothing kept in it carries over from one parse to the
    // next.
    ParseContext ctx;
    Cursor c(input, ctx);
    std::vector<Element> attrs;
    // Attributes come before the item and are parsed first, then handed to `item`. A function that
    // fails at either step is left out of the count, and the loop goes on.
    if (!outer_attrs(c, attrs)) continue;
    auto node = item(c, std::move(attrs));
    if (node) ++parsed;
    benchmark::DoNotOptimize(node);
  }
  return parsed;
}

void run(benchmark::State& state, const std::string& text) {
  size_t parsed = 0;
  // Overwritten on each pass, not summed, so `functions` is the count for one pass over the text,
  // as `MB` is its size in units of 1,000,000 bytes.
  for (auto _ : state) parsed = lex_and_parse(text);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["functions"] = double(parsed);
  state.counters["MB"] = double(text.size()) / 1e6;
}

void BM_ParseGenerated(benchmark::State& state) {
  run(state, generated(size_t(state.range(0))));
}
// 8, 16, 32, 64 and 128 copies, from about 0.5 to 8 MiB. The text is built before `run` starts its
// loop, so building it is not timed.
BENCHMARK(BM_ParseGenerated)->RangeMultiplier(2)->Range(8, 128)->Unit(benchmark::kMillisecond);

std::string std_sources() {
  static const char* kFiles[] = {"core/src/iter/traits/iterator.rs", "core/src/slice/mod.rs",
                                 "core/src/str/mod.rs", "alloc/src/vec/mod.rs",
                                 "std/src/collections/hash/map.rs"};
  std::string out;
  for (const auto& root : {"/usr/src/rustc-1.63.0/library"}) {
    for (const char* f : kFiles) {
      std::ifstream in(fs::path(root) / f);
      // A file that cannot be opened is skipped; only when none can be read is the result empty,
      // which makes the benchmark skip itself.
      if (!in) continue;
      std::stringstream buf;
      buf << in.rdbuf();
      out += buf.str();
      // Keeps the files apart: without it, a last line lacking its newline would run into the
      // first line of the next file.
      out += "\n";
    }
  }
  return out;
}

void BM_ParseStd(benchmark::State& state) {
  // Read from disk once and shared by all the sizes; each size then repeats it in memory, outside
  // the timed loop.
  static const std::string base = std_sources();
  if (base.empty()) {
    state.SkipWithError("rust-src not installed");
    return;
  }
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i) text += base;
  run(state, text);
}
BENCHMARK(BM_ParseStd)->RangeMultiplier(2)->Range(1, 8)->Unit(benchmark::kMillisecond);

// One body of N statements: the statement loop is linear too.
void BM_LongBody(benchmark::State& state) {
  std::string text = "fn f() {\n";
  // Each line holds two statements, a `let` and a call, so an argument of 4,096 gives 8,192
  // statements. They all sit in one function, so `functions` should read 1 whatever the size.
  for (int64_t i = 0; i < state.range(0); ++i) text += "    let x = a.b(c, d) + 1; g(&x);\n";
  text += "}\n";
  run(state, text);
}
BENCHMARK(BM_LongBody)->RangeMultiplier(4)->Range(1 << 12, 1 << 16)->Unit(benchmark::kMillisecond);

}  // namespace
