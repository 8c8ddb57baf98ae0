/*
 * Takes Rust literals apart and works out what they stand for. The lower layer, `literal_detail`,
 * handles the text between the quotes: it decodes UTF-8, resolves escapes or checks raw contents,
 * and reports a failure with its byte offset in that text. The upper layer receives the whole
 * literal, splits off prefix, hashes and suffix with `split_quoted` or `split_number`, and passes
 * the body to the decoder for its kind. Nothing is kept between calls.
 */
#include "syntax/literal.h"

#include <cctype>
#include <cstdio>

#include "host/char_class.h"

namespace qv {
namespace literal_detail {

// Returns the number of bytes read, or 0 for malformed input. The first byte is read unchecked, so
// `i` must be below `s.size()`. `*cp` is written only on success, which is why callers that go on
// after a 0 set a replacement character themselves. For `日`, the bytes E6 97 A5 give 0x6, then
// 0x197, then 0x65E5.
size_t decode_utf8(std::string_view s, size_t i, uint32_t* cp) {
  // Plain `char` may be signed, and a byte such as 0xE6 would then turn into a huge value when
  // widened.
  auto byte = [&](size_t k) -> uint32_t { return static_cast<unsigned char>(s[k]); };
  uint32_t b0 = byte(i);
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  size_t len;
  // `min` is the smallest code point that needs this many bytes. It catches overlong forms: C0 80
  // decodes to 0, which is below 0x80, and is refused.
  uint32_t v, min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, v = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, v = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, v = b0 & 0x07, min = 0x10000;
  } else {
    // Reached by a continuation byte with no lead byte before it, and by F8 and above.
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    uint32_t b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past the last plane are not UTF-8.
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return len;
}

// Appends to `out` without checking `cp`, so callers must rule out surrogates and values above
// 0x10FFFF first. U+00E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
void encode_utf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// A character as messages show it between backticks.
std::string describe(uint32_t cp) {
  switch (cp) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      break;
  }
  if (cp < 0x20 || cp == 0x7F) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
    return buf;
  }
  std::string out;
  encode_utf8(cp, out);
  return out;
}

// Gives -1 for anything that is not a hex digit; callers must test for that before doing
// arithmetic with the result.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_byte_mode(EscapeMode m) {
  return m == EscapeMode::Byte || m == EscapeMode::ByteStr;
}
bool is_single(EscapeMode m) {
  return m == EscapeMode::Char || m == EscapeMode::Byte;
}

// Returns false so that callers can report and leave in one statement. `error` may be null when
// only the outcome matters.
bool fail(EscapeError* error, size_t offset, std::string message) {
  if (error) {
    error->offset = offset;
    error->message = std::move(message);
  }
  return false;
}

const char* const kNulInCStr = "null characters in C string literals are not supported";

}  // namespace

// Walks the body one character or escape at a time. With a null `out` it only validates. On
// failure `out` may already hold the part decoded so far, so callers should discard it. Offsets in
// `error` are bytes from the start of the body, not of the literal.
bool unescape(std::string_view body, EscapeMode mode, std::string* out, EscapeError* error) {
  const size_t n = body.size();
  size_t count = 0;  // characters so far, for char and byte literals
  size_t i = 0;
  while (i < n) {
    const size_t start = i;
    // Tested before the next character is read, so the error points at the first surplus one:
    // offset 1 in `'ab'`.
    if (is_single(mode) && count == 1) {
      return fail(error, start,
                  mode == EscapeMode::Byte ? "byte literal may only contain one byte"
                                           : "character literal may only contain one codepoint");
    }
    const char c = body[i];
    if (c != '\\') {
      uint32_t cp;
      size_t len = decode_utf8(body, i, &cp);
      if (len == 0) return fail(error, i, "invalid UTF-8 in literal");
      if (c == '\r') {
        // `\r\n` is accepted in strings only; a char or byte literal fails on any carriage return
        // written as such.
        if (!is_single(mode) && i + 1 < n && body[i + 1] == '\n') {
          // A CRLF line ending reads as LF, as the compiler normalizes source files.
          if (out) *out += '\n';
          i += 2;
          ++count;
          continue;
        }
        return fail(error, i, "bare CR not allowed in string, use \\r instead");
      }
      if (is_single(mode) && (c == '\n' || c == '\t' || c == '\'')) {
        return fail(error, i, "character constant must be escaped: `" + describe(cp) + "`");
      }
      // Decoding comes first, so a broken sequence in a byte string is reported as invalid UTF-8
      // and not as a non-ASCII character.
      if (is_byte_mode(mode) && cp >= 0x80) {
        return fail(error, i,
                    mode == EscapeMode::Byte ? "non-ASCII character in byte literal"
                                             : "non-ASCII character in byte string literal");
      }
      if (mode == EscapeMode::CStr && cp == 0) return fail(error, i, kNulInCStr);
      if (out) out->append(body.data() + i, len);
      i += len;
      ++count;
      continue;
    }
    if (i + 1 >= n) return fail(error, i, "invalid trailing slash in literal");
    const char e = body[i + 1];
    // From here `i` is past both the backslash and the letter, while `start` still marks the
    // backslash for errors about the escape as a whole.
    i += 2;
    switch (e) {
      case 'n':
        if (out) *out += '\n';
        break;
      case 'r':
        if (out) *out += '\r';
        break;
      case 't':
        if (out) *out += '\t';
        break;
      case '\\':
        if (out) *out += '\\';
        break;
      case '\'':
        if (out) *out += '\'';
        break;
      case '"':
        if (out) *out += '"';
        break;
      case '0':
        if (mode == EscapeMode::CStr) return fail(error, start, kNulInCStr);
        if (out) *out += '\0';
        break;
      case 'x': {
        if (i + 2 > n) return fail(error, start, "numeric character escape is too short");
        int hi = hex_digit(body[i]), lo = hex_digit(body[i + 1]);
        // Checks the digits from left to right so that the first bad one is reported at its own
        // offset: in `\x8g` that is 3. The second digit is reached only if the first was an ASCII
        // hex digit, so decoding for the message starts on a character boundary.
        for (int k = 0; k < 2; ++k) {
          if ((k == 0 ? hi : lo) < 0) {
            uint32_t cp;
            if (decode_utf8(body, i + k, &cp) == 0) cp = 0xFFFD;
            return fail(error, i + k,
                        "invalid character in numeric character escape: `" + describe(cp) + "`");
          }
        }
        uint32_t v = static_cast<uint32_t>(hi * 16 + lo);
        // Char and string values must stay valid UTF-8, and a lone byte such as 0x80 would not be.
        // Byte and C strings take the full range up to 0xFF, so their decoded value may not be
        // UTF-8.
        if ((mode == EscapeMode::Char || mode == EscapeMode::Str) && v > 0x7F) {
          return fail(error, start, "out of range hex escape");
        }
        if (mode == EscapeMode::CStr && v == 0) return fail(error, start, kNulInCStr);
        if (out) *out += static_cast<char>(v);
        i += 2;
        break;
      }
      case 'u': {
        if (i >= n || body[i] != '{')
          return fail(error, start, "incorrect unicode escape sequence");
        ++i;
        uint32_t v = 0;
        int digits = 0;
        // Underscores are skipped once a digit has been seen. `v` cannot overflow, because a
        // seventh digit is refused before it is added.
        for (;;) {
          if (i >= n) return fail(error, start, "unterminated unicode escape");
          char d = body[i];
          if (d == '}') break;
          if (d == '_') {
            if (digits == 0) return fail(error, i, "invalid start of unicode escape: `_`");
            ++i;
            continue;
          }
          int h = hex_digit(d);
          if (h < 0) {
            uint32_t cp;
            if (decode_utf8(body, i, &cp) == 0) cp = 0xFFFD;
            return fail(error, i, "invalid character in unicode escape: `" + describe(cp) + "`");
          }
          if (++digits > 6) return fail(error, start, "overlong unicode escape");
          v = v * 16 + static_cast<uint32_t>(h);
          ++i;
        }
        ++i;  // the '}'
        if (digits == 0) return fail(error, start, "empty unicode escape");
        if (is_byte_mode(mode)) return fail(error, start, "unicode escape in byte string");
        // Must precede `encode_utf8`, which would write a surrogate or an out-of-range value
        // without complaint.
        if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
          return fail(error, start, "invalid unicode character escape");
        }
        if (mode == EscapeMode::CStr && v == 0) return fail(error, start, kNulInCStr);
        if (out) encode_utf8(v, *out);
        break;
      }
      case '\r':
      case '\n':
        // A carriage return counts only as part of `\r\n`; `i` is already past `e`, so `body[i]`
        // is the character after it. A lone one, or a line break in a char or byte literal, falls
        // through to the unknown escape error.
        if (!is_single(mode) && (e == '\n' || (i < n && body[i] == '\n'))) {
          // Line continuation: the newline and the whitespace after it are dropped.
          while (i < n &&
                 (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r')) {
            ++i;
          }
          continue;  // adds no character
        }
        [[fallthrough]];
      default: {
        uint32_t cp;
        // Decodes again from the byte after the backslash, since `e` may be just the first byte of
        // a longer character.
        if (decode_utf8(body, start + 1, &cp) == 0) cp = 0xFFFD;
        return fail(error, start, "unknown character escape: `" + describe(cp) + "`");
      }
    }
    ++count;
  }
  // Only char and byte literals need content; an empty string body is valid.
  if (is_single(mode) && count == 0) {
    return fail(error, 0,
                mode == EscapeMode::Byte ? "empty byte literal" : "empty character literal");
  }
  return true;
}

// A backslash has no meaning here, so the body is copied as it is apart from `\r\n`, which becomes
// `\n`. `out` and `error` may be null, and `out` may hold partial text on failure, as in
// `unescape`.
bool check_raw(std::string_view body, EscapeMode mode, std::string* out, EscapeError* error) {
  const size_t n = body.size();
  size_t i = 0;
  while (i < n) {
    uint32_t cp;
    size_t len = decode_utf8(body, i, &cp);
    if (len == 0) return fail(error, i, "invalid UTF-8 in literal");
    if (cp == '\r') {
      if (i + 1 < n && body[i + 1] == '\n') {
        if (out) *out += '\n';
        i += 2;
        continue;
      }
      return fail(error, i, "bare CR not allowed in raw string");
    }
    if (is_byte_mode(mode) && cp >= 0x80) {
      return fail(error, i, "non-ASCII character in raw byte string literal");
    }
    if (mode == EscapeMode::CStr && cp == 0) return fail(error, i, kNulInCStr);
    if (out) out->append(body.data() + i, len);
    i += len;
  }
  return true;
}

}  // namespace literal_detail

namespace {

using literal_detail::EscapeMode;

// Checks the form only, not whether the suffix means anything, so `"x"suffix` passes.
bool is_valid_suffix(std::string_view s) {
  if (s.empty()) return true;
  if (!chars::is_ident_start(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!chars::is_ident_continue(static_cast<unsigned char>(c))) return false;
  return true;
}

bool is_float_suffix(std::string_view s) {
  return s == "f16" || s == "f32" || s == "f64" || s == "f128";
}

// The parts of a quoted literal's text: `prefix hashes "body" hashes suffix`.
struct Quoted {
  // `body` and `suffix` are views into the text that was split and must not outlive it.
  LiteralKind kind;
  std::string_view body;
  std::string_view suffix;
};

// In `br#"z"#` the prefix sets byte and raw, one hash is counted, the quotes are at 3 and 5, the
// body is `z`, and the suffix starts at 7 and is empty. The body itself is not checked here.
std::optional<Quoted> split_quoted(std::string_view t) {
  size_t i = 0;
  bool raw = false;
  bool byte = false, c_str = false;
  if (i < t.size() && (t[i] == 'b' || t[i] == 'c')) {
    byte = t[i] == 'b';
    c_str = t[i] == 'c';
    ++i;
  }
  if (i < t.size() && t[i] == 'r') {
    raw = true;
    ++i;
  }
  size_t hashes = 0;
  while (raw && i < t.size() && t[i] == '#') ++hashes, ++i;
  if (i >= t.size()) return std::nullopt;
  char quote = t[i];
  // A single quote can follow nothing or `b`, since there are no raw or C char literals.
  if (quote != '"' && !(quote == '\'' && !raw && !c_str)) return std::nullopt;
  // A suffix cannot contain a quote, so the last one closes the literal, and escaped quotes in the
  // body need no scanning.
  size_t close = t.rfind(quote);
  if (close == std::string_view::npos || close <= i) return std::nullopt;
  // The size test must come first: it ensures that the closing hashes and the start of the suffix
  // lie within the text.
  if (close + 1 + hashes > t.size() ||
      t.substr(close + 1, hashes).find_first_not_of('#') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view suffix = t.substr(close + 1 + hashes);
  if (!is_valid_suffix(suffix)) return std::nullopt;
  Quoted q;
  q.body = t.substr(i + 1, close - i - 1);
  q.suffix = suffix;
  if (quote == '\'') {
    q.kind = byte ? LiteralKind::Byte : LiteralKind::Char;
  } else if (byte) {
    q.kind = raw ? LiteralKind::RawByteStr : LiteralKind::ByteStr;
  } else if (c_str) {
    q.kind = raw ? LiteralKind::RawCStr : LiteralKind::CStr;
  } else {
    q.kind = raw ? LiteralKind::RawStr : LiteralKind::Str;
  }
  return q;
}

// The parts of a number literal's text, scanned the way the lexer scans it.
struct Number {
  unsigned base = 10;
  size_t digits = 0;  // where the digits start (after any `0x`)
  size_t suffix = 0;  // where the suffix starts
  // Set by a dot or an exponent only. `1f32` leaves it false with `f32` as its suffix, so callers
  // also have to ask `is_float_suffix`.
  bool is_float = false;
};

std::optional<Number> split_number(std::string_view t) {
  if (t.empty() || t[0] < '0' || t[0] > '9') return std::nullopt;
  Number num;
  size_t i = 0;
  // Takes any decimal digit whatever the base, so `0b102` is split without complaint and it is up
  // to `int_value` to refuse the 2.
  auto dec = [&] {
    while (i < t.size() && ((t[i] >= '0' && t[i] <= '9') || t[i] == '_')) ++i;
  };
  if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'o' || t[1] == 'b')) {
    num.base = t[1] == 'x' ? 16 : t[1] == 'o' ? 8 : 2;
    i = num.digits = 2;
    // Hexadecimal digits include `e` and `f`, so `0x1e5` has no exponent and `0x1f32` no float
    // suffix.
    if (num.base == 16) {
      while (i < t.size() && (std::isxdigit(static_cast<unsigned char>(t[i])) || t[i] == '_')) ++i;
    } else {
      dec();
    }
  } else {
    dec();
    if (i < t.size() && t[i] == '.') {
      num.is_float = true;
      ++i;
      dec();
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
      num.is_float = true;
      ++i;
      if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
      dec();
    }
  }
  num.suffix = i;
  if (!is_valid_suffix(t.substr(i))) return std::nullopt;
  return num;
}

}  // namespace

// Int is also the answer for text that is neither a quoted literal nor a number, so it does not
// prove that the text is a valid integer.
LiteralKind classify_literal(std::string_view text) {
  if (auto q = split_quoted(text)) return q->kind;
  if (auto num = split_number(text)) {
    if (num->is_float || (num->base == 10 && is_float_suffix(text.substr(num->suffix)))) {
      return LiteralKind::Float;
    }
  }
  return LiteralKind::Int;
}

bool is_string_literal(const TokenTree& tree) {
  if (!tree.is_literal()) return false;
  auto q = split_quoted(tree.text());
  // Byte and C strings do not count, though `string_value` decodes them too.
  return q && (q->kind == LiteralKind::Str || q->kind == LiteralKind::RawStr);
}

// Gives the decoded contents and ignores a suffix. Char and byte literals, text that does not
// split, and bodies that fail to decode all give no value.
std::optional<std::string> string_value(std::string_view text) {
  auto q = split_quoted(text);
  if (!q) return std::nullopt;
  std::string out;
  bool ok;
  switch (q->kind) {
    case LiteralKind::Str:
      ok = literal_detail::unescape(q->body, EscapeMode::Str, &out, nullptr);
      break;
    case LiteralKind::ByteStr:
      ok = literal_detail::unescape(q->body, EscapeMode::ByteStr, &out, nullptr);
      break;
    case LiteralKind::CStr:
      ok = literal_detail::unescape(q->body, EscapeMode::CStr, &out, nullptr);
      break;
    case LiteralKind::RawStr:
      ok = literal_detail::check_raw(q->body, EscapeMode::Str, &out, nullptr);
      break;
    case LiteralKind::RawByteStr:
      ok = literal_detail::check_raw(q->body, EscapeMode::ByteStr, &out, nullptr);
      break;
    case LiteralKind::RawCStr:
      ok = literal_detail::check_raw(q->body, EscapeMode::CStr, &out, nullptr);
      break;
    default:
      return std::nullopt;
  }
  if (!ok) return std::nullopt;
  return out;
}

// The suffix does not limit the value: `300u8` gives 300. Floats, and integers written with a
// float suffix such as `1f32`, give nothing.
std::optional<uint64_t> int_value(std::string_view text) {
  auto num = split_number(text);
  if (!num || num->is_float) return std::nullopt;
  if (num->base == 10 && is_float_suffix(text.substr(num->suffix))) return std::nullopt;
  uint64_t v = 0;
  bool any = false;
  for (size_t i = num->digits; i < num->suffix; ++i) {
    char c = text[i];
    if (c == '_') continue;
    unsigned d =
        static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                  ? c - '0'
                                  : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    if (d >= num->base) return std::nullopt;
    // Tests for overflow before it can happen. In base 10, with v at 1844674407370955161, a 5
    // still fits and gives the largest 64-bit value; for a 6 the quotient drops to
    // 1844674407370955160 and the number is refused.
    if (v > (UINT64_MAX - d) / num->base) return std::nullopt;
    v = v * num->base + d;
    any = true;
  }
  // `0x` and `0b_` have no digits at all, and must not read as 0.
  if (!any) return std::nullopt;
  return v;
}

}  // namespace qv
