// What a fuzz target does on a finding: say what broke, show the text, and abort so that
// libFuzzer saves the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qv::fuzz {

[[noreturn]] inline void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "finding: %s\n%s\n", what, text.c_str());
  std::abort();
}

}  // namespace qv::fuzz
