// What the bridge does on its side of the wire, for tests and tools: the input encoded from
// token streams, and an answer decoded back into them.
#include <optional>
#include <utility>

#include "host/wire.h"
#include "host/wire_detail.h"

namespace qv::wire {

using detail::malformed;
using detail::valid_delimiter;

namespace {

// ---- reading ----

class Reader {
 public:
  // Borrows the bytes without copying them, so the buffer must outlive the reader and every view
  // that text() hands out.
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

  bool at_end() const { return p_ == end_; }
  bool u8(uint8_t& v) {
    if (p_ == end_) return false;
    v = *p_++;
    return true;
  }
  bool u32(uint32_t& v) {
    // Compares what is left instead of moving the pointer first, so a short buffer is refused
    // without reading or pointing past its end.
    if (end_ - p_ < 4) return false;
    // Little-endian, the order Writer::put_u32 writes: bytes 01 02 00 00 give 1 + 2 * 256 = 513.
    v = uint32_t(p_[0]) | uint32_t(p_[1]) << 8 | uint32_t(p_[2]) << 16 | uint32_t(p_[3]) << 24;
    p_ += 4;
    return true;
  }
  bool bytes(std::string& s) {
    std::string_view v;
    if (!text(v)) return false;
    s.assign(v);
    return true;
  }
  // A view into the buffer, valid while the buffer lives.
  bool text(std::string_view& v) {
    uint32_t n;
    // The length is checked against the bytes left before a view is formed. On failure the cursor
    // may already stand after the length, so a caller has to stop at the first false, as run()
    // does.
    if (!u32(n) || size_t(end_ - p_) < n) return false;
    v = std::string_view(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return true;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// Builds the fixed-size record of one tree and, for identifiers and literals, appends its text to
// the shared `e.text`. A group stores only its number of direct children: they follow in
// pre-order, so no closing record is needed.
Record input_record(const TokenTree& t, EncodedInput& e) {
  Record r{};
  switch (t.kind()) {
    case TokenKind::Group:
      r.tag = kGroup;
      r.a = static_cast<uint8_t>(t.delimiter());
      r.x = static_cast<uint32_t>(t.stream().size());
      break;
    case TokenKind::Punct:
      r.tag = kPunct;
      r.a = static_cast<uint8_t>(t.punct_char());
      r.b = static_cast<uint8_t>(t.spacing());
      break;
    default:
      r.tag = t.is_ident() ? kIdent : kLiteral;
      // The offset has to be taken before the append. With `fn` already in the text, `r#f` gets x
      // = 2 and y = 3.
      r.x = static_cast<uint32_t>(e.text.size());
      r.y = static_cast<uint32_t>(t.text().size());
      e.text += t.text();
  }
  return r;
}

// Every tree of `s` in pre-order, each handed to `visit`.
template <class Visit>
void pre_order(const TokenStream& s, Visit visit) {
  // An explicit stack of (stream, next index) pairs instead of recursion, so nesting depth uses
  // heap and not the thread's stack.
  std::vector<std::pair<const TokenStream*, size_t>> stack{{&s, 0}};
  while (!stack.empty()) {
    auto& [stream, next] = stack.back();
    if (next == stream->size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before the push below, which may reallocate the stack and leave `stream`
    // and `next` dangling. `t` stays good, as it refers into the token stream.
    const TokenTree& t = (*stream)[next++];
    visit(t);
    if (t.is_group()) stack.push_back({&t.stream(), 0});
  }
}

void encode_input_stream(EncodedInput& e, const TokenStream& s) {
  Record r{};
  r.tag = kStream;
  r.x = static_cast<uint32_t>(s.size());
  e.records.push_back(r);
  pre_order(s, [&e](const TokenTree& t) { e.records.push_back(input_record(t, e)); });
}

struct OutputDecoder {
  Reader r;
  const std::vector<TokenTree>& inputs;
  const LexFn& lex;
  DecodedOutput out;

  bool run(Diagnostic& err) {
    struct Frame {
      TokenStream trees;
      Delimiter delimiter;
      uint32_t span;
    };
    std::vector<Frame> stack;
    // The bottom frame collects the top-level trees; its delimiter and span are never read.
    stack.push_back(Frame{{}, Delimiter::None, 0});
    for (;;) {
      uint8_t tag;
      if (!r.u8(tag)) {
        err = malformed("unexpected end");
        return false;
      }
      // Refers into the top frame, so it must not be used once a case has pushed or popped one.
      TokenStream& s = stack.back().trees;
      uint32_t span_id = 0;
      std::string text;
      switch (tag) {
        case kEnd: {
          // The same tag closes a group and the whole answer; the stack depth tells which. A new
          // group holding `a`, written token by token, arrives as kGroup, kIdent, kEnd, kEnd: the
          // first end closes the group, the second returns.
          if (stack.size() == 1) {
            out.stream = std::move(s);
            return true;
          }
          Frame done = std::move(stack.back());
          stack.pop_back();
          stack.back().trees.push(
              TokenTree::group(done.delimiter, std::move(done.trees), Span{done.span}));
          break;
        }
        case kRef: {
          uint32_t id;
          // The id indexes `inputs`, which therefore has to be in the pre-order numbering that
          // flatten_inputs produces.
          if (!r.u32(id) || id >= inputs.size()) {
            err = malformed("bad reference");
            return false;
          }
          out.refs.push_back(id);
          s.push(inputs[id]);
          break;
        }
        case kGroupOf: {
          uint8_t d = 0;  // set by r.u8(); -Og cannot tell
          uint32_t id = 0;
          // The order matters: `id` is read and bounds-checked before `inputs[id]` is looked at.
          if (!r.u8(d) || !valid_delimiter(d) || !r.u32(span_id) || !r.u32(id) ||
              id >= inputs.size() || !inputs[id].is_group()) {
            err = malformed("bad group of an input group's contents");
            return false;
          }
          out.refs.push_back(id);
          s.push(TokenTree::group(static_cast<Delimiter>(d), inputs[id].stream(), Span{span_id}));
          break;
        }
        case kGroup: {
          uint8_t d;
          if (!r.u8(d) || !valid_delimiter(d) || !r.u32(span_id)) {
            err = malformed("bad group");
            return false;
          }
          stack.push_back(Frame{{}, static_cast<Delimiter>(d), span_id});
          break;
        }
        case kIdent:
          if (!r.u32(span_id) || !r.bytes(text)) {
            err = malformed("bad identifier");
            return false;
          }
          s.push(TokenTree::ident(text, Span{span_id}));
          break;
        case kPunct: {
          uint8_t ch, spacing;
          // Range-checked before the cast below, so no other byte becomes a Spacing.
          if (!r.u8(ch) || !r.u8(spacing) || spacing > 1 || !r.u32(span_id)) {
            err = malformed("bad punctuation");
            return false;
          }
          s.push(TokenTree::punct(char(ch), static_cast<Spacing>(spacing), Span{span_id}));
          break;
        }
        case kLiteral:
          if (!r.u32(span_id) || !r.bytes(text)) {
            err = malformed("bad literal");
            return false;
          }
          s.push(TokenTree::literal(text, Span{span_id}));
          break;
        case kSource:
          if (!r.bytes(text)) {
            err = malformed("bad source run");
            return false;
          }
          out.sources.push_back(text);
          // Without a lexer the whole run stands in the stream as one literal, so only `sources`
          // tells what it was.
          if (lex) {
            s.append(lex(text));
          } else {
            s.push(TokenTree::literal(text));
          }
          break;
        default:
          err = malformed("unknown record");
          return false;
      }
    }
  }
};

}  // namespace

EncodedInput encode_input(const TokenStream& attr, const TokenStream& item) {
  EncodedInput e;
  // The attribute goes first because tree numbers run on from it into the item: after 3 attribute
  // trees, the item's first tree is number 3.
  encode_input_stream(e, attr);
  encode_input_stream(e, item);
  return e;
}

EncodedInput encode_input_text_body(const TokenStream& attr, const TokenStream& item,
                                    const PrintFn& print) {
  // Only a last tree in braces can go as text; any other item, an empty one included, is encoded
  // in full.
  if (item.empty() || !item[item.size() - 1].is_group(Delimiter::Brace))
    return encode_input(attr, item);
  EncodedInput e;
  encode_input_stream(e, attr);
  Record r{};
  r.tag = kStream;
  // Counts the body too, although it travels as a kText record.
  r.x = static_cast<uint32_t>(item.size());
  e.records.push_back(r);
  // Wrapping each tree in a stream of its own visits it and its descendants without writing
  // another kStream header.
  for (size_t i = 0; i + 1 < item.size(); ++i)
    pre_order(TokenStream{item[i]},
              [&e](const TokenTree& t) { e.records.push_back(input_record(t, e)); });
  const TokenTree& body = item[item.size() - 1];
  std::string text = print ? print(body.stream()) : body.stream().to_string();
  Record b{};
  b.tag = kText;
  b.a = static_cast<uint8_t>(body.delimiter());
  b.x = static_cast<uint32_t>(e.text.size());
  b.y = static_cast<uint32_t>(text.size());
  e.text += text;
  e.records.push_back(b);
  return e;
}

std::vector<TokenTree> flatten_inputs(const TokenStream& attr, const TokenStream& item) {
  std::vector<TokenTree> out;
  auto keep = [&out](const TokenTree& t) { out.push_back(t); };
  pre_order(attr, keep);
  pre_order(item, keep);
  return out;
}

ErrorOr<DecodedOutput> decode_output(const uint8_t* data, size_t size,
                                     const std::vector<TokenTree>& inputs, const LexFn& lex) {
  OutputDecoder d{Reader(data, size), inputs, lex, {}};
  Diagnostic err;
  if (!d.run(err)) return err;
  // The end record of the root must be the last byte; anything after it makes the answer
  // malformed.
  if (!d.r.at_end()) return malformed("trailing bytes");
  return std::move(d.out);
}

}  // namespace qv::wire
