// conformance: how much real Rust the syntax layer parses and prints back unchanged.
//
//   conformance [--verbose] [--strict] DIR...
//
// Lexes every .rs file under each DIR, finds every function item in it (free functions,
// methods in impl and trait blocks, nested functions, functions in modules; not the bodies of
// macro_rules, whose `$x` tokens are no Rust), parses each with the full item parser and prints
// it back. A function passes when the printed tokens are the input trees themselves: same
// origins and equal tokens. Functions found inside macro arguments are counted apart: whether
// those are Rust at all depends on the macro.
//
// Exits 0 unless the tool itself fails; with --strict, non-zero on any failure.
#include "conformance.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  bool verbose = false;
  bool strict = false;
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--verbose" || a == "-v") {
      verbose = true;
    } else if (a == "--strict") {
      strict = true;
    } else if (a == "--help" || a == "-h") {
      std::printf("usage: conformance [--verbose] [--strict] DIR...\n");
      return 0;
    } else {
      dirs.push_back(a);
    }
  }
  if (dirs.empty()) {
    std::fprintf(stderr, "usage: conformance [--verbose] [--strict] DIR...\n");
    return 2;
  }

  std::vector<fs::path> files;
  for (const std::string& d : dirs) {
    std::error_code ec;
    if (fs::is_regular_file(d, ec)) {
      files.emplace_back(d);
      continue;
    }
    if (!fs::is_directory(d, ec)) {
      std::fprintf(stderr, "conformance: %s: not a directory\n", d.c_str());
      return 2;
    }
    for (auto it = fs::recursive_directory_iterator(d, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (it->is_regular_file() && it->path().extension() == ".rs") files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());

  qv::syntax::ConformanceTotals totals;
  for (const fs::path& p : files) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "conformance: cannot read %s\n", p.c_str());
      return 2;
    }
    std::stringstream buf;
    buf << in.rdbuf();
    qv::syntax::FileReport r = qv::syntax::check_file(buf.str());
    totals.add(r);
    if (verbose) {
      if (r.lex_error) {
        std::printf("%s:%u:%u: lex error: %s\n", p.c_str(), r.lex_error->start.line,
                    r.lex_error->start.column, r.lex_error->message.c_str());
      }
      for (const qv::syntax::FnFailure& f : r.failures) {
        std::printf("%s:%u:%u: %s%s `%s`: %s\n", p.c_str(), f.line, f.column,
                    f.in_macro_args ? "[in macro arguments] " : "",
                    f.mismatch ? "round-trip mismatch in" : "parse failure in", f.name.c_str(),
                    f.message.c_str());
      }
    }
  }

  auto pct = [](size_t ok, size_t all) { return all ? 100.0 * double(ok) / double(all) : 100.0; };
  std::printf("files:                 %zu (%zu not lexed)\n", totals.files, totals.lex_errors);
  std::printf("functions:             %zu\n", totals.functions);
  std::printf("  parse failures:      %zu\n", totals.parse_failures);
  std::printf("  round-trip mismatch: %zu\n", totals.mismatches);
  std::printf("  passed:              %zu (%.3f%%)\n", totals.passed(),
              pct(totals.passed(), totals.functions));
  std::printf("in macro arguments:    %zu\n", totals.macro_functions);
  std::printf("  failures:            %zu\n", totals.macro_failures);
  std::printf("  passed:              %zu (%.3f%%)\n",
              totals.macro_functions - totals.macro_failures,
              pct(totals.macro_functions - totals.macro_failures, totals.macro_functions));

  bool failed =
      totals.parse_failures || totals.mismatches || totals.macro_failures || totals.lex_errors;
  return strict && failed ? 1 : 0;
}
