// conformance: how much real Rust the syntax layer parses and prints back unchanged.
//
//   conformance [--verbose] [--strict] DIR...
//   conformance --text-body[=ARGS] DIR...
//
// Lexes every .rs file under each DIR, finds every function item in it (free functions,
// methods in impl and trait blocks, nested functions, functions in modules; not the bodies of
// macro_rules, whose `$x` tokens are no Rust), parses each with the precise item parser and prints
// it back. A function passes when the printed tokens are the input trees themselves: same
// origins and equal tokens. Functions found inside macro arguments are counted apart: whether
// those are Rust at all depends on the macro.
//
// Exits 0 unless the tool itself fails; with --strict, non-zero on any failure.
//
// With --text-body, every function with a body is instead expanded as `#[instrument(ARGS)]`
// through the macro's entry twice: every tree walked, and with its body as text, as the bridge
// first sends it (printed compactly and laid out). The text must ask for the trees or answer
// with the very bytes that every tree walked gives; each function where it does not is listed with
// its file and line, and any fails the run.
#include "conformance.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "syntax/lexer.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: conformance [--verbose] [--strict] DIR...\n"
    "       conformance --text-body[=ARGS] DIR...\n";

int report_text_body(const qv::syntax::TextBodyReport& t, size_t files, size_t lex_errors) {
  auto pct = [](size_t ok, size_t all) { return all ? 100.0 * double(ok) / double(all) : 100.0; };
  std::printf("files:                 %zu (%zu not lexed)\n", files, lex_errors);
  std::printf("functions:             %zu\n", t.functions);
  static const char* const kPrintings[] = {"compact", "laid out"};
  for (int p = 0; p < 2; ++p) {
    std::printf("  %-8s from text:    %zu (%.3f%%)\n", kPrintings[p], t.from_text[p],
                pct(t.from_text[p], t.functions));
    std::printf("  %-8s needed trees: %zu\n", kPrintings[p], t.needs_trees[p]);
  }
  std::printf("  mismatches:          %zu\n", t.mismatches.size());
  return t.mismatches.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool verbose = false;
  bool strict = false;
  bool text_body = false;
  std::string text_body_args;
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--verbose" || a == "-v") {
      verbose = true;
    } else if (a == "--strict") {
      strict = true;
    } else if (a == "--text-body" || a.rfind("--text-body=", 0) == 0) {
      text_body = true;
      if (a.size() > 11) text_body_args = a.substr(12);
    } else if (a == "--help" || a == "-h") {
      std::printf("%s", kUsage);
      return 0;
    } else {
      dirs.push_back(a);
    }
  }
  if (dirs.empty()) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  qv::TokenStream attr;
  if (text_body) {
    qv::ErrorOr<qv::TokenStream> a = qv::lex(text_body_args);
    if (!a) {
      std::fprintf(stderr, "conformance: --text-body=%s: %s\n", text_body_args.c_str(),
                   a.error().message.c_str());
      return 2;
    }
    attr = std::move(a).value();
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
  qv::syntax::TextBodyReport text_totals;
  size_t text_files = 0, text_lex_errors = 0;
  for (const fs::path& p : files) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "conformance: cannot read %s\n", p.c_str());
      return 2;
    }
    std::stringstream buf;
    buf << in.rdbuf();
    if (text_body) {
      qv::syntax::TextBodyReport t = qv::syntax::check_file_text_body(buf.str(), attr);
      ++text_files;
      if (t.lex_error) ++text_lex_errors;
      for (const qv::syntax::TextBodyMismatch& m : t.mismatches)
        std::printf("%s:%u:%u: `%s`: %s\n", p.c_str(), m.line, m.column, m.name.c_str(),
                    m.what.c_str());
      text_totals.add(t);
      continue;
    }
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

  if (text_body) return report_text_body(text_totals, text_files, text_lex_errors);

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
