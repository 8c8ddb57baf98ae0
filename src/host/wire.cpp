#include "host/wire.h"

#include <cctype>
#include <cstring>
#include <stdexcept>

namespace qv::wire {

namespace {

// ---- reading ----

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

  bool at_end() const { return p_ == end_; }
  bool u8(uint8_t& v) {
    if (p_ == end_) return false;
    v = *p_++;
    return true;
  }
  bool u32(uint32_t& v) {
    if (end_ - p_ < 4) return false;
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
    if (!u32(n) || size_t(end_ - p_) < n) return false;
    v = std::string_view(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return true;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

Diagnostic malformed(const char* what) {
  return Diagnostic(std::string("malformed token buffer: ") + what, Span::call_site());
}

bool valid_delimiter(uint8_t d) {
  return d <= static_cast<uint8_t>(Delimiter::None);
}

// Groups nest at most this deep on the wire: far beyond real code, well within the stack.
constexpr int kMaxWireDepth = 1024;

struct InputDecoder {
  const Record* rec;
  const Record* end;
  std::string_view text;
  uint32_t next_id = 0;

  bool get_text(const Record& r, std::string_view& out) {
    if (r.x > text.size() || r.y > text.size() - r.x) return false;
    out = text.substr(r.x, r.y);
    return true;
  }

  // Reads `count` trees into `out`.
  bool trees(TokenStream& out, uint32_t count, int depth, Diagnostic& err) {
    if (depth > kMaxWireDepth) {
      err = malformed("groups nested too deeply");
      return false;
    }
    if (count > size_t(end - rec)) {
      err = malformed("bad tree count");
      return false;
    }
    out.reserve(count);
    for (uint32_t n = 0; n < count; ++n) {
      if (rec == end) {
        err = malformed("unexpected end");
        return false;
      }
      const Record& r = *rec++;
      uint32_t id = next_id++;
      Span span = Span::of_tree(id);
      std::string_view s;
      switch (r.tag) {
        case kGroup: {
          if (!valid_delimiter(r.a)) {
            err = malformed("bad delimiter");
            return false;
          }
          TokenStream inner;
          if (!trees(inner, r.x, depth + 1, err)) return false;
          out.push(TokenTree::group(static_cast<Delimiter>(r.a), std::move(inner), span,
                                    Span{span.id + 1, 0, 0}, Span{span.id + 2, 0, 0}));
          break;
        }
        case kIdent:
          if (!get_text(r, s)) {
            err = malformed("bad identifier");
            return false;
          }
          out.push(TokenTree::ident(s, span));
          break;
        case kPunct:
          if (r.b > 1) {
            err = malformed("bad punctuation");
            return false;
          }
          out.push(TokenTree::punct(static_cast<char>(r.a), static_cast<Spacing>(r.b), span));
          break;
        case kLiteral:
          if (!get_text(r, s)) {
            err = malformed("bad literal");
            return false;
          }
          out.push(TokenTree::literal(s, span));
          break;
        default:
          err = malformed("unknown record");
          return false;
      }
      out[out.size() - 1].set_origin(id);
    }
    return true;
  }

  bool stream(TokenStream& out, Diagnostic& err) {
    if (rec == end || rec->tag != kStream) {
      err = malformed("expected a stream");
      return false;
    }
    uint32_t count = rec++->x;
    return trees(out, count, 0, err);
  }
};

// ---- writing ----

class Writer {
 public:
  std::vector<uint8_t> buf;

  void u8(uint8_t v) { buf.push_back(v); }
  void u32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    buf.insert(buf.end(), b, b + 4);
  }
  void bytes(const std::string& s) {
    u32(static_cast<uint32_t>(s.size()));
    buf.insert(buf.end(), s.begin(), s.end());
  }
};

bool ident_start(unsigned char c) {
  return c == '_' || std::isalpha(c) || c >= 0x80;
}
bool ident_continue(unsigned char c) {
  return ident_start(c) || std::isdigit(c);
}

// The characters the compiler accepts as punctuation tokens.
bool valid_punct(const TokenTree& t) {
  return t.text().size() == 1 && t.text()[0] != '\0' &&
         std::strchr("=<>!~+-*/%^&|@.,;:#$?'", t.text()[0]) != nullptr;
}

// A tree that can travel as source text: new, on the call site all through, and without
// invisible groups (whose delimiters text cannot express).
bool plain(const TokenTree& t) {
  if (t.origin() != kNoOrigin || !t.span().is_call_site()) return false;
  if (!t.is_group()) return true;
  if (t.delimiter() == Delimiter::None) return false;
  for (const TokenTree& c : t.stream())
    if (!plain(c)) return false;
  return true;
}

size_t tree_size(const TokenTree& t) {
  if (!t.is_group()) return 1;
  size_t n = 2;
  for (const TokenTree& c : t.stream()) n += tree_size(c);
  return n;
}

struct OutputEncoder {
  Writer w;
  EncodeOptions options;

  void source(const TokenStream& run) {
    w.u8(kSource);
    w.bytes(run.to_string());
  }

  void tree(const TokenTree& t) {
    if (t.origin() != kNoOrigin) {
      w.u8(kRef);
      w.u32(t.origin());
      return;
    }
    switch (t.kind()) {
      case TokenKind::Group:
        w.u8(kGroup);
        w.u8(static_cast<uint8_t>(t.delimiter()));
        w.u32(t.span().id);
        stream(t.stream());
        w.u8(kEnd);
        break;
      case TokenKind::Ident:
        if (!valid_ident(t.text())) throw std::logic_error("not an identifier: `" + t.text() + "`");
        w.u8(kIdent);
        w.u32(t.span().id);
        w.bytes(t.text());
        break;
      case TokenKind::Punct:
        if (!valid_punct(t))
          throw std::logic_error("not a punctuation character: `" + t.text() + "`");
        w.u8(kPunct);
        w.u8(static_cast<uint8_t>(t.text()[0]));
        w.u8(static_cast<uint8_t>(t.spacing()));
        w.u32(t.span().id);
        break;
      case TokenKind::Literal:
        if (t.text().empty()) throw std::logic_error("empty literal");
        w.u8(kLiteral);
        w.u32(t.span().id);
        w.bytes(t.text());
        break;
    }
  }

  void stream(const TokenStream& s) {
    size_t i = 0;
    while (i < s.size()) {
      if (options.source_runs && plain(s[i])) {
        size_t j = i, tokens = 0;
        while (j < s.size() && plain(s[j])) tokens += tree_size(s[j++]);
        // A trailing joint punctuation would glue onto whatever follows the run.
        while (j > i && s[j - 1].is_punct() && s[j - 1].spacing() == Spacing::Joint) {
          --j;
          tokens -= 1;
        }
        if (tokens >= options.min_source_run) {
          TokenStream run;
          for (size_t k = i; k < j; ++k) run.push(s[k]);
          for (const TokenTree& t : run) check(t);
          source(run);
          i = j;
          continue;
        }
      }
      tree(s[i++]);
    }
  }

  // Validates what a source run will hand to the compiler's lexer.
  void check(const TokenTree& t) {
    if (t.is_group()) {
      for (const TokenTree& c : t.stream()) check(c);
    } else if (t.is_ident() && !valid_ident(t.text())) {
      throw std::logic_error("not an identifier: `" + t.text() + "`");
    } else if (t.is_punct() && !valid_punct(t)) {
      throw std::logic_error("not a punctuation character: `" + t.text() + "`");
    } else if (t.is_literal() && t.text().empty()) {
      throw std::logic_error("empty literal");
    }
  }
};

void encode_input_trees(EncodedInput& e, const TokenStream& s) {
  for (const TokenTree& t : s) {
    Record r{};
    r.tag = static_cast<uint8_t>(t.kind() == TokenKind::Group   ? kGroup
                                 : t.kind() == TokenKind::Ident ? kIdent
                                 : t.kind() == TokenKind::Punct ? kPunct
                                                                : kLiteral);
    switch (t.kind()) {
      case TokenKind::Group:
        r.a = static_cast<uint8_t>(t.delimiter());
        r.x = static_cast<uint32_t>(t.stream().size());
        e.records.push_back(r);
        encode_input_trees(e, t.stream());
        continue;
      case TokenKind::Punct:
        r.a = static_cast<uint8_t>(t.punct_char());
        r.b = static_cast<uint8_t>(t.spacing());
        break;
      default:
        r.x = static_cast<uint32_t>(e.text.size());
        r.y = static_cast<uint32_t>(t.text().size());
        e.text += t.text();
    }
    e.records.push_back(r);
  }
}

void encode_input_stream(EncodedInput& e, const TokenStream& s) {
  Record r{};
  r.tag = kStream;
  r.x = static_cast<uint32_t>(s.size());
  e.records.push_back(r);
  encode_input_trees(e, s);
}

void flatten(const TokenStream& s, std::vector<TokenTree>& out) {
  for (const TokenTree& t : s) {
    out.push_back(t);
    if (t.is_group()) flatten(t.stream(), out);
  }
}

struct OutputDecoder {
  Reader r;
  const std::vector<TokenTree>& inputs;
  const LexFn& lex;
  DecodedOutput out;

  bool stream(TokenStream& s, int depth, Diagnostic& err) {
    if (depth > kMaxWireDepth) {
      err = malformed("groups nested too deeply");
      return false;
    }
    for (;;) {
      uint8_t tag;
      if (!r.u8(tag)) {
        err = malformed("unexpected end");
        return false;
      }
      uint32_t span_id = 0;
      std::string text;
      switch (tag) {
        case kEnd:
          return true;
        case kRef: {
          uint32_t id;
          if (!r.u32(id) || id >= inputs.size()) {
            err = malformed("bad reference");
            return false;
          }
          out.refs.push_back(id);
          s.push(inputs[id]);
          break;
        }
        case kGroup: {
          uint8_t d;
          if (!r.u8(d) || !valid_delimiter(d) || !r.u32(span_id)) {
            err = malformed("bad group");
            return false;
          }
          TokenStream inner;
          if (!stream(inner, depth + 1, err)) return false;
          s.push(TokenTree::group(static_cast<Delimiter>(d), std::move(inner), Span{span_id}));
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
          if (!r.u8(ch) || !r.u8(spacing) || !r.u32(span_id)) {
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

bool valid_ident(const std::string& text) {
  std::string_view v = text;
  bool raw = v.size() > 2 && v[0] == 'r' && v[1] == '#';
  if (raw) {
    v.remove_prefix(2);
    // These cannot be raw identifiers.
    if (v == "self" || v == "Self" || v == "super" || v == "crate" || v == "_") return false;
  }
  if (v.empty() || !ident_start(static_cast<unsigned char>(v[0]))) return false;
  for (unsigned char c : v)
    if (!ident_continue(c)) return false;
  return true;
}

ErrorOr<Input> decode_input(const Record* records, size_t count, std::string_view text) {
  InputDecoder d{records, records + count, text};
  Input in;
  Diagnostic err;
  if (!d.stream(in.attr, err) || !d.stream(in.item, err)) return err;
  if (d.rec != d.end) return malformed("trailing records");
  in.tree_count = d.next_id;
  return in;
}

ErrorOr<std::vector<uint8_t>> encode_output(const TokenStream& out, EncodeOptions options) {
  OutputEncoder e;
  e.options = options;
  try {
    e.stream(out);
  } catch (const std::logic_error& ex) {
    return Diagnostic(ex.what(), Span::call_site());
  }
  e.w.u8(kEnd);
  return std::move(e.w.buf);
}

EncodedInput encode_input(const TokenStream& attr, const TokenStream& item) {
  EncodedInput e;
  encode_input_stream(e, attr);
  encode_input_stream(e, item);
  return e;
}

std::vector<TokenTree> flatten_inputs(const TokenStream& attr, const TokenStream& item) {
  std::vector<TokenTree> out;
  flatten(attr, out);
  flatten(item, out);
  return out;
}

ErrorOr<DecodedOutput> decode_output(const uint8_t* data, size_t size,
                                     const std::vector<TokenTree>& inputs, const LexFn& lex) {
  OutputDecoder d{Reader(data, size), inputs, lex, {}};
  Diagnostic err;
  if (!d.stream(d.out.stream, 0, err)) return err;
  if (!d.r.at_end()) return malformed("trailing bytes");
  return std::move(d.out);
}

}  // namespace qv::wire
