// Literal tokens: what kind a literal's text is and the value it stands for.
//
// Every function here takes the source text of one literal token (`"a\n"`, `0x1F_u8`, `'c'`,
// `r#"x"#`). The lexer only produces well-formed literals, so on lexer output these answer
// exactly; on other text they answer nullopt rather than guess.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/tokens.h"

namespace qv {

enum class LiteralKind { Str, RawStr, ByteStr, RawByteStr, CStr, RawCStr, Char, Byte, Int, Float };

// The kind of a well-formed literal token's text. `true` and `false` are identifiers, not
// literals. A decimal integer with a float suffix (`1f32`) is a Float, as the compiler treats
// it. Text that is no literal at all classifies as Int; callers pass literal tokens.
LiteralKind classify_literal(std::string_view text);

// True for a `"..."` or raw `r#"..."#` string literal: the only kind the attribute's argument
// grammar calls a string. A suffix (`"x"foo`) does not disqualify it: suffixes are lexically
// valid and the compiler itself rejects a suffixed string where it matters.
bool is_string_literal(const TokenTree& tree);

// The value of any string literal (plain, raw, byte, C) with escapes resolved and line
// continuations dropped; raw strings verbatim; CRLF read as LF; the suffix ignored. Byte and C
// strings give their bytes (no terminating NUL). nullopt if `text` is no well-formed string.
std::optional<std::string> string_value(std::string_view text);

// The value of an integer literal in any radix, with `_` separators and any integer suffix.
// nullopt on overflow of 64 bits or if `text` is not an integer literal (floats included).
std::optional<uint64_t> int_value(std::string_view text);

// Escape handling shared with the lexer, which reports bad escapes at their position.
namespace literal_detail {

enum class EscapeMode : uint8_t { Char, Str, Byte, ByteStr, CStr };

struct EscapeError {
  size_t offset = 0;  // into the body passed in
  std::string message;
};

// Resolves the escapes of `body`, the text between a literal's quotes, appending the value to
// `out` (when not null). For Char and Byte the body must hold exactly one character. On a bad
// body returns false and fills `error` (when not null).
bool unescape(std::string_view body, EscapeMode mode, std::string* out, EscapeError* error);

// Checks the body of a raw literal (only its characters, there are no escapes).
bool check_raw(std::string_view body, EscapeMode mode, std::string* out, EscapeError* error);

// Decodes one UTF-8 code point at `s[i]`; returns its length, or 0 if the bytes are invalid.
size_t decode_utf8(std::string_view s, size_t i, uint32_t* cp);

// Appends `cp` to `out` as UTF-8.
void encode_utf8(uint32_t cp, std::string& out);

}  // namespace literal_detail
}  // namespace qv
