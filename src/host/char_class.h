// What a byte of Rust source or token text can be: one table for the lexer, the token model
// and the driver, so that "identifier byte" and "punctuation character" mean the same
// everywhere.
//
// Bytes from 0x80 count as identifier bytes: only valid UTF-8 reaches the engine, and the
// compiler has already accepted the identifiers it hands over. The lexer, which reads text
// that no compiler has checked, looks at such characters more closely (lexer.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qv::chars {

enum : uint8_t {
  kSpace = 1,          // ASCII whitespace, which the compiler's lexer skips
  kIdentStart = 2,     // a letter, `_`, or a byte of a non-ASCII character
  kIdentContinue = 4,  // those, and the digits
  kPunct = 8,          // a punctuation token by itself; `'` too, the tick of a lifetime
};

inline constexpr std::string_view kPunctChars = "=<>!~+-*/%^&|@.,;:#$?'";

inline constexpr std::array<uint8_t, 256> kClass = [] {
  std::array<uint8_t, 256> t{};
  for (char c : {' ', '\t', '\n', '\r', '\v', '\f'}) t[static_cast<unsigned char>(c)] = kSpace;
  for (int c = 0; c < 256; ++c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80)
      t[c] = kIdentStart | kIdentContinue;
    if (c >= '0' && c <= '9') t[c] = kIdentContinue;
  }
  for (char c : kPunctChars) t[static_cast<unsigned char>(c)] = kPunct;
  return t;
}();

constexpr bool is_space(unsigned char c) {
  return kClass[c] & kSpace;
}
constexpr bool is_ident_start(unsigned char c) {
  return kClass[c] & kIdentStart;
}
constexpr bool is_ident_continue(unsigned char c) {
  return kClass[c] & kIdentContinue;
}
constexpr bool is_punct(unsigned char c) {
  return kClass[c] & kPunct;
}

}  // namespace qv::chars
