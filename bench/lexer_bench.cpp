// Lexer and template throughput on generated Rust of the kind the macro's users write.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "syntax/lexer.h"
#include "syntax/template.h"

namespace {

// About `bytes` of typical functions: attributes, docs, generics, lifetimes, literals of
// every common kind, nested blocks and operators.
std::string generate_source(size_t bytes) {
  // A raw string, so escapes such as `\n` and `b'\n'` reach the lexer as the backslash pairs a
  // Rust file would hold. `NUM` is the placeholder that the loop below fills in.
  static const char kFunction[] = R"rust(
/// Reads up to `len` bytes from the record at `offset`; see "format" for the #layout.
#[inline]
#[allow(clippy::too_many_arguments)]
pub(crate) fn read_record_NUM<'a, T: AsRef<[u8]> + ?Sized>(
    buf: &'a T, offset: usize, len: u32, name: &str,
) -> Result<Option<&'a [u8]>, Error> {
    let bytes = buf.as_ref();
    let end = offset.checked_add(len as usize).ok_or(Error::Overflow { at: 0x7fff_ffff })?;
    if end > bytes.len() || name.is_empty() && len != 0 {
        return Err(Error::Short(format!("record {}: wanted {} bytes, got {}\n", name, len, bytes.len())));
    }
    let mut sum: u64 = 0;
    for (i, b) in bytes[offset..end].iter().enumerate() {
        sum = sum.wrapping_mul(31).wrapping_add(*b as u64) ^ (i as u64) << 3;
        match *b { b'\n' | b'\r' => continue, 0..=9 => sum += 1, _ => {} }
    }
    /* checksum of the slice, compared with the trailer */
    let ratio = sum as f64 / 1.5e3 + 0.25;
    if ratio >= 2.0 { log::debug!(target: "records", r#"ratio "{}""#, ratio); }
    Ok(Some(&bytes[offset..end]))
}
)rust";
  std::string out;
  // Room for the overshoot: the loop stops only once `bytes` is reached, so the last function may
  // end past it.
  out.reserve(bytes + sizeof kFunction);
  // Functions are added whole, never cut to fit, so no literal or block is left open at the end; a
  // target smaller than one function still gives one.
  for (int n = 0; out.size() < bytes; ++n) {
    std::string f = kFunction;
    // Replaces the first `NUM` only, giving `read_record_0`, `read_record_1` and so on. If the
    // placeholder were removed from the text, `find` would return `npos` and `replace` would throw
    // `std::out_of_range`.
    f.replace(f.find("NUM"), 3, std::to_string(n));
    out += f;
  }
  return out;
}

void BM_LexLargeFile(benchmark::State& state) {
  const std::string source = generate_source(static_cast<size_t>(state.range(0)));
  // Checked once before timing, so that a source the lexer rejects shows up as an error and not as
  // a throughput figure.
  if (!qv::lex(source).ok()) {
    state.SkipWithError("generated source does not lex");
    return;
  }
  for (auto _ : state) {
    auto tokens = qv::lex(source);
    // Keeps the otherwise unused result alive for the optimizer. The tokens are destroyed at the
    // end of each pass, so freeing them is timed too.
    benchmark::DoNotOptimize(tokens);
  }
  // Counts the real source size, not the argument, because the generator runs past its target.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_LexLargeFile)->Arg(5 << 20)->Unit(benchmark::kMillisecond);

// Linear in the input: one function's worth up to about 100,000 lines.
void BM_LexSize(benchmark::State& state) {
  const std::string source = generate_source(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto tokens = qv::lex(source);
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(source.size()));
}
// From 1 KiB to 4 MiB; a steady bytes/s over these sizes is what linear time looks like.
BENCHMARK(BM_LexSize)->RangeMultiplier(16)->Range(1 << 10, 4 << 20);

// Every `.rs` file of the Rust standard library's sources, when they are installed: real code,
// with its doc comments, long files and tiny ones.
std::vector<std::string> std_files() {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  for (const char* root : {"/usr/lib/rustlib/src/rust/library", "/usr/src/rustc-1.63.0/library"}) {
    std::error_code ec;
    // The `error_code` overload makes a missing root a plain `false` instead of an exception, and
    // the next root is tried.
    if (!fs::is_directory(root, ec)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
      if (!e.is_regular_file() || e.path().extension() != ".rs") continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream buf;
      buf << in.rdbuf();
      files.push_back(buf.str());
    }
    // The first root that exists is the only one read, so a machine with both does not count the
    // library twice.
    break;
  }
  return files;
}

void BM_LexStd(benchmark::State& state) {
  // Static because the benchmark library may call this function several times while it settles on
  // an iteration count; the files are read from disk only once.
  static const std::vector<std::string> files = std_files();
  if (files.empty()) {
    state.SkipWithError("no Rust standard library sources installed");
    return;
  }
  int64_t bytes = 0, failed = 0;
  // An untimed pass for the totals. A file that does not lex is counted, not fatal, and its full
  // size still goes into `bytes`.
  for (const std::string& f : files) {
    bytes += static_cast<int64_t>(f.size());
    failed += qv::lex(f).ok() ? 0 : 1;
  }
  for (auto _ : state) {
    for (const std::string& f : files) {
      auto tokens = qv::lex(f);
      benchmark::DoNotOptimize(tokens);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["failed"] = static_cast<double>(failed);  // test files of bad input
}
BENCHMARK(BM_LexStd)->Unit(benchmark::kMillisecond);

// A template the size generators use, lexed on every call.
void BM_Template(benchmark::State& state) {
  // The bound values are lexed outside the loop, so an iteration pays for the outer template and
  // for putting these into it, not for lexing them.
  qv::TokenStream level = qv::tmpl("::quorvel::Level::INFO");
  qv::TokenStream body = qv::tmpl("{ let x = 1; x + 2 }");
  std::vector<qv::TokenStream> names{qv::tmpl("a"), qv::tmpl("b"), qv::tmpl("c")};
  for (auto _ : state) {
    // `names` is bound to a list for the repetition `#(#names = #names),*`: with a, b and c it
    // stands for `a = a, b = b, c = c`. Each `#` name in the text needs an entry of the same name
    // in the bindings.
    auto out = qv::tmpl(
        "let __quorvel_attr_span = if ::quorvel::level_enabled!(#level) { "
        "::quorvel::span!(target: module_path!(), #level, \"f\", #(#names = #names),*) } "
        "else { ::quorvel::Span::none() }; let __quorvel_attr_guard = __quorvel_attr_span.enter(); "
        "#body",
        {{"level", level}, {"names", names}, {"body", body}});
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Template);

}  // namespace
