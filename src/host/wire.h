// The byte format in which token trees cross between the Rust bridge (host/bridge.rs) and the
// engine's entry (lib/ffi.h). This file is its one declaration: the bridge keeps the same
// names, and its tests read the tags, statuses and record layout below and fail when the two
// sides disagree.
//
// Input (Rust -> C++) is an array of fixed-size records and one text buffer, so that neither
// side allocates per token: the bridge pushes a record and formats any text in place, and the
// engine walks the records where they lie. Two streams come one after the other (attribute,
// then item), each a kStream record holding its count of trees, then those trees. Trees are
// numbered in the order their records come (pre-order over both streams); that number is the
// tree's origin and the base of its span ids (Span::of_tree, open_of, close_of in
// host/tokens.h).
//   kStream  x: count
//   kGroup   a: delimiter, x: count of its trees, which follow
//   kIdent   x, y: offset and length of its text (with `r#` for a raw identifier)
//   kPunct   a: char, b: spacing
//   kLiteral x, y: offset and length of its text
//   kText    a: delimiter, x, y: offset and length of the text of its contents, as the compiler
//            prints them. Only the item's last top-level tree, a function's body, comes this
//            way (see lib/text_body.h): its contents never cross one tree at a time, and an
//            answer that would name one of them (or its span) is refused: the entry asks for
//            the real trees.
// Output (C++ -> Rust), one run of records closed by kEnd:
//   kRef    u32 tree: the input tree itself, exactly as received
//   kGroup  u8 delimiter, u32 span, records..., kEnd
//   kIdent  u32 span, u32 length, text
//   kPunct  u8 char, u8 spacing, u32 span
//   kLiteral u32 span, u32 length, text
//   kSource u32 length, text: tokens for the compiler's own lexer, all on the call site
//   kGroupOf u8 delimiter, u32 span, u32 tree: a new group around the very contents of input
//           group `tree` (which the compiler keeps as it handed them out)
// A delimiter is a Delimiter, a spacing a Spacing (host/tokens.h), as one byte. Integers are
// little-endian. The entry's status says what its answer holds (Status).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/diagnostic.h"
#include "host/tokens.h"

namespace qv::wire {

enum Tag : uint8_t {
  kRef = 0,
  kGroup = 1,
  kIdent = 2,
  kPunct = 3,
  kLiteral = 4,
  kSource = 5,
  kStream = 6,
  kGroupOf = 7,
  kText = 8,
  kEnd = 0xFF,
};

// What the entry returns.
enum Status : int32_t {
  // The answer, as output records.
  kAnswered = 0,
  // The engine failed; the answer is a UTF-8 message, or empty when even that could not be
  // made. With the body as text, only a malformed input.
  kFailed = 1,
  // The item's body came as text and the expansion needs its trees, or failed: the bridge
  // calls again with every tree walked. The answer is empty.
  kNeedsTrees = 2,
};

struct Record {
  uint8_t tag;
  uint8_t a;
  uint8_t b;
  uint8_t pad;
  uint32_t x;
  uint32_t y;
};
static_assert(sizeof(Record) == 12, "the Rust side lays records out the same way");
static_assert(static_cast<uint8_t>(Delimiter::Parenthesis) == 0 &&
                  static_cast<uint8_t>(Delimiter::Brace) == 1 &&
                  static_cast<uint8_t>(Delimiter::Bracket) == 2 &&
                  static_cast<uint8_t>(Delimiter::None) == 3,
              "delimiters cross as these bytes");
static_assert(static_cast<uint8_t>(Spacing::Alone) == 0 &&
                  static_cast<uint8_t>(Spacing::Joint) == 1,
              "spacings cross as these bytes");

struct EncodedInput {
  std::vector<Record> records;
  std::string text;
};

// A group whose contents came as text (kText).
struct TextGroup {
  uint32_t origin = kNoOrigin;  // the group's own number; its trees would follow it
  Delimiter delimiter = Delimiter::Brace;
  std::string_view text;  // into the input's text buffer
};

struct Input {
  TokenStream attr;
  // With a text group, its last tree is that group, still empty.
  TokenStream item;
  uint32_t tree_count = 0;
  std::optional<TextGroup> text_group;
};

struct EncodeOptions {
  // Hand runs of new call-site tokens to the compiler's lexer as text.
  bool source_runs = true;
  // Shorter runs travel as single tokens.
  size_t min_source_run = 4;
  // Trees numbered from here on never crossed one by one (they were lexed from a text group):
  // the compiler cannot be handed them, nor their spans, by number.
  uint32_t text_trees_from = kNoOrigin;
};

// The message of encode_output's error when the answer names a tree that only crossed as text.
inline constexpr const char* kNeedsTreesMessage = "the answer needs trees that crossed as text";

ErrorOr<Input> decode_input(const Record* records, size_t count, std::string_view text);
// The engine's answer; fails only on a token the compiler could not accept (an identifier
// that is not one), which is an internal fault of the engine. No nesting depth is refused,
// here or in decode_input: both keep their own stack.
ErrorOr<std::vector<uint8_t>> encode_output(const TokenStream& out, EncodeOptions options = {});

// What the Rust side does, for tests and tools.
EncodedInput encode_input(const TokenStream& attr, const TokenStream& item);
// The same with the contents of the item's last tree, when it is a brace group, as text (the
// way the bridge first tries every function): `print` gives that text (the compiler's printing;
// nullptr: TokenStream::to_string).
using PrintFn = std::function<std::string(const TokenStream&)>;
EncodedInput encode_input_text_body(const TokenStream& attr, const TokenStream& item,
                                    const PrintFn& print = nullptr);
// Rebuilds the output with references resolved against `inputs` (trees by origin, as
// `flatten_inputs` lists them) and source runs lexed by `lex` (nullptr: keep them as one
// literal-looking token holding the text, for inspection).
struct DecodedOutput {
  TokenStream stream;
  std::vector<uint32_t> refs;  // the origins referenced, in order
  std::vector<std::string> sources;
};
using LexFn = std::function<TokenStream(const std::string&)>;
ErrorOr<DecodedOutput> decode_output(const uint8_t* data, size_t size,
                                     const std::vector<TokenTree>& inputs,
                                     const LexFn& lex = nullptr);
// Every tree of the streams in pre-order, so that index == origin after decode_input.
std::vector<TokenTree> flatten_inputs(const TokenStream& attr, const TokenStream& item);

}  // namespace qv::wire
