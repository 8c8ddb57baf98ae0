#include "host/wire.h"

#include <optional>
#include <utility>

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

// Groups may nest as deep as the compiler lets them: every walk here keeps its own stack,
// so depth costs heap, never the thread's stack.
struct InputDecoder {
  const Record* rec;
  const Record* end;
  std::string_view text;
  uint32_t next_id = 0;
  bool in_item = false;
  std::optional<TextGroup> text_group;

  bool get_text(const Record& r, std::string_view& out) {
    if (r.x > text.size() || r.y > text.size() - r.x) return false;
    out = text.substr(r.x, r.y);
    return true;
  }

  bool count_fits(uint32_t count) const { return count <= size_t(end - rec); }

  // One stream record and all its trees.
  bool stream(TokenStream& out, Diagnostic& err) {
    if (rec == end || rec->tag != kStream) {
      err = malformed("expected a stream");
      return false;
    }
    uint32_t count = rec++->x;
    if (!count_fits(count)) {
      err = malformed("bad tree count");
      return false;
    }
    // One frame per open group: the trees read so far and how many are still to come.
    struct Frame {
      TokenStream trees;
      uint32_t left;
      uint32_t id;
      Delimiter delimiter;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{{}, count, 0, Delimiter::None});
    stack.back().trees.reserve(count);
    for (;;) {
      if (stack.back().left == 0) {
        if (stack.size() == 1) {
          out = std::move(stack.back().trees);
          return true;
        }
        Frame done = std::move(stack.back());
        stack.pop_back();
        Span span = Span::of_tree(done.id);
        TokenTree g = TokenTree::group(done.delimiter, std::move(done.trees), span,
                                       Span{span.id + 1, 0, 0}, Span{span.id + 2, 0, 0});
        g.set_origin(done.id);
        stack.back().trees.push(std::move(g));
        continue;
      }
      if (rec == end) {
        err = malformed("unexpected end");
        return false;
      }
      --stack.back().left;
      const Record& r = *rec++;
      uint32_t id = next_id++;
      Span span = Span::of_tree(id);
      std::string_view s;
      // Each tree is made where it is declared and moved once into its stream: a tree
      // assigned in the switch would cost a construction, a move and a destruction more.
      auto add = [&stack, id](TokenTree& t) {
        t.set_origin(id);
        stack.back().trees.push(std::move(t));
      };
      switch (r.tag) {
        case kGroup:
          if (!valid_delimiter(r.a)) {
            err = malformed("bad delimiter");
            return false;
          }
          if (!count_fits(r.x)) {
            err = malformed("bad tree count");
            return false;
          }
          stack.push_back(Frame{{}, r.x, id, static_cast<Delimiter>(r.a)});
          stack.back().trees.reserve(r.x);
          continue;
        case kIdent:
          if (!get_text(r, s)) {
            err = malformed("bad identifier");
            return false;
          }
          {
            TokenTree t = TokenTree::ident(s, span);
            add(t);
          }
          continue;
        case kPunct:
          if (r.b > 1) {
            err = malformed("bad punctuation");
            return false;
          }
          {
            TokenTree t = TokenTree::punct(static_cast<char>(r.a), static_cast<Spacing>(r.b), span);
            add(t);
          }
          continue;
        case kLiteral:
          if (!get_text(r, s)) {
            err = malformed("bad literal");
            return false;
          }
          {
            TokenTree t = TokenTree::literal(s, span);
            add(t);
          }
          continue;
        case kText:
          // Only as the item's last tree: the numbers of its trees, had they crossed, follow.
          if (!in_item || stack.size() != 1 || stack.back().left != 0 || rec != end ||
              !valid_delimiter(r.a) || !get_text(r, s)) {
            err = malformed("bad text group");
            return false;
          }
          text_group = TextGroup{id, static_cast<Delimiter>(r.a), s};
          {
            TokenTree t = TokenTree::group(static_cast<Delimiter>(r.a), {}, span,
                                           Span{span.id + 1, 0, 0}, Span{span.id + 2, 0, 0});
            add(t);
          }
          continue;
        default:
          err = malformed("unknown record");
          return false;
      }
    }
  }
};

// ---- writing ----

// The bytes go into a std::string: its members are compiled once, optimised, in the C++
// library, where a std::vector<uint8_t> is instantiated here, at the engine's level, which at
// cargo's level 0 makes every push a chain of unoptimised calls.
class Writer {
 public:
  std::string buf;

  void u8(uint8_t v) { buf.push_back(static_cast<char>(v)); }
  static void put_u32(char* at, uint32_t v) {
    at[0] = char(v);
    at[1] = char(v >> 8);
    at[2] = char(v >> 16);
    at[3] = char(v >> 24);
  }
  void u32(uint32_t v) {
    char b[4];
    put_u32(b, v);
    buf.append(b, 4);
  }
  void text(const std::string& s) { buf.append(s); }
  void bytes(const std::string& s) {
    u32(static_cast<uint32_t>(s.size()));
    text(s);
  }
  void patch_u32(size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) buf[at + k] = char(v >> (8 * k));
  }
  std::vector<uint8_t> take() const {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(buf.data());
    return std::vector<uint8_t>(p, p + buf.size());
  }
};

// Which bytes may start and continue an identifier, or be punctuation, as tables: a call to
// std::isalpha per character (which also follows the locale) costs more than the rest of the check.
// Bytes from 0x80 are taken as they come: the compiler only hands out valid UTF-8 identifiers.
struct LeafBytes {
  bool start[256] = {};
  bool next[256] = {};
  bool punct[256] = {};  // the characters the compiler accepts as punctuation tokens
};
constexpr LeafBytes make_leaf_bytes() {
  LeafBytes t;
  for (int c = 0; c < 256; ++c) {
    t.start[c] = c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
    t.next[c] = t.start[c] || (c >= '0' && c <= '9');
  }
  for (const char* p = "=<>!~+-*/%^&|@.,;:#$?'"; *p; ++p)
    t.punct[static_cast<unsigned char>(*p)] = true;
  return t;
}
constexpr LeafBytes kLeafBytes = make_leaf_bytes();

[[gnu::always_inline]] inline bool valid_punct(const TokenTree& t) {
  return t.text().size() == 1 && kLeafBytes.punct[static_cast<unsigned char>(t.text()[0])];
}

// What a leaf token would hand the compiler that it cannot take, or nullptr. Asked of every
// token written, so inlined even at -Og.
[[gnu::always_inline]] inline const char* leaf_fault(const TokenTree& t) {
  switch (t.kind()) {
    case TokenKind::Ident:
      return valid_ident(t.text()) ? nullptr : "not an identifier";
    case TokenKind::Punct:
      return valid_punct(t) ? nullptr : "not a punctuation character";
    case TokenKind::Literal:
      return t.text().empty() ? "empty literal" : nullptr;
    case TokenKind::Group:
      break;
  }
  return nullptr;
}

// For each tree: whether it can travel as source text (new, on the call site all through,
// without invisible groups, whose delimiters text cannot express, and without `$crate`, which
// the compiler's lexer would read as `$` and `crate`) and how many tokens it holds. The facts
// of the new groups (those without an origin) are worked out once, bottom-up, before encoding,
// and kept in a vector in pre-order: the encoder, which meets the groups in that order, finds
// a group's facts at a running index, so that runs inside runs cost nothing more.
class RunFacts {
 public:
  struct Info {
    bool plain = true;
    size_t tokens = 1;
  };
  struct Group {
    Info info;
    size_t end = 0;  // the index after the last new group inside this one
  };

  static bool is_indexed(const TokenTree& t) { return t.is_group() && t.origin() == kNoOrigin; }

  // Whether a tree that is not a new group can be text (it is one token); a new group's facts
  // are in groups[]. Always inlined: the loops that ask make no call for it even at -Og.
  [[gnu::always_inline]] static bool plain_leaf(const TokenTree& t) {
    return t.origin() == kNoOrigin && t.span().is_call_site() &&
           !(t.is_ident() && t.text()[0] == '$' && t.text() == "$crate");
  }

  // Post-order over every new group of `root`.
  void plan(const TokenStream& root) {
    groups.clear();
    struct Frame {
      const TokenTree* next;
      const TokenTree* end;
      size_t index;  // of the group whose contents these are; unused for the root
      Info info;
    };
    auto frame = [](const TokenStream& s, size_t index) {
      const TokenTree* first = s.empty() ? nullptr : &s[0];
      return Frame{first, first ? first + s.size() : nullptr, index, Info{true, 2}};
    };
    std::vector<Frame> stack{frame(root, 0)};
    for (;;) {
      Frame& f = stack.back();
      if (f.next == f.end) {
        if (stack.size() == 1) return;
        Group& g = groups[f.index];
        g.end = groups.size();
        const TokenTree& t = stack[stack.size() - 2].next[-1];
        // Only a new group on the call site with real delimiters is judged by its contents.
        if (t.span().is_call_site() && t.delimiter() != Delimiter::None) g.info = f.info;
        Info done = g.info;
        stack.pop_back();
        stack.back().info.plain &= done.plain;
        stack.back().info.tokens += done.tokens;
        continue;
      }
      const TokenTree& t = *f.next++;
      if (is_indexed(t)) {
        size_t index = groups.size();
        groups.push_back(Group{Info{false, 1}, 0});
        stack.push_back(frame(t.stream(), index));
        continue;
      }
      f.info.plain &= plain_leaf(t);
      f.info.tokens += 1;
    }
  }

  std::vector<Group> groups;
};

struct OutputEncoder {
  Writer w;
  EncodeOptions options;
  RunFacts runs;
  std::string fault;
  // The walk of source_text, kept between runs so that each run allocates nothing.
  struct RunFrame {
    const TokenTree* next;
    const TokenTree* end;
  };
  std::vector<RunFrame> run_stack;

  bool fail(const char* what, const TokenTree& t) {
    fault = std::string(what) + ": `" + t.text() + "`";
    return false;
  }

  // Whether tree number `origin`, or span `id`, is one the compiler can be handed back.
  bool crossed(uint32_t origin) const {
    return origin == kNoOrigin || origin < options.text_trees_from;
  }
  bool crossed_span(Span span) const {
    return options.text_trees_from == kNoOrigin ||
           span.id < 1 + 3 * uint64_t(options.text_trees_from);
  }
  bool needs_trees() {
    fault = kNeedsTrees;
    return false;
  }

  // Writes the trees `s[i, j)` as one source run: their text, spaced as TokenStream::to_string
  // spaces it, written straight into the buffer (no copy of the trees, no string in between),
  // every leaf validated on the way, since the compiler's lexer takes it as it stands.
  bool source_text(const TokenStream& s, size_t i, size_t j) {
    static const char kOpen[] = {'(', '{', '[', ' '};
    static const char kClose[] = {')', '}', ']', ' '};
    w.u8(kSource);
    size_t length_at = w.buf.size();
    w.u32(0);
    size_t text_at = w.buf.size();
    run_stack.clear();
    run_stack.push_back(RunFrame{&s[i], &s[0] + j});
    while (!run_stack.empty()) {
      RunFrame& f = run_stack.back();
      if (f.next == f.end) {
        run_stack.pop_back();
        if (run_stack.empty()) break;
        const RunFrame& parent = run_stack.back();
        const TokenTree& group = parent.next[-1];
        if (group.delimiter() != Delimiter::None) w.u8(kClose[static_cast<int>(group.delimiter())]);
        if (parent.next != parent.end) w.u8(' ');
        continue;
      }
      const TokenTree& t = *f.next++;
      if (t.is_group()) {
        if (t.delimiter() != Delimiter::None) w.u8(kOpen[static_cast<int>(t.delimiter())]);
        const TokenStream& inner = t.stream();
        const TokenTree* first = inner.empty() ? nullptr : &inner[0];
        run_stack.push_back(RunFrame{first, first ? first + inner.size() : nullptr});
        continue;
      }
      if (const char* what = leaf_fault(t)) return fail(what, t);
      w.text(t.text());
      if (f.next != f.end && !(t.is_punct() && t.spacing() == Spacing::Joint)) w.u8(' ');
    }
    w.patch_u32(length_at, static_cast<uint32_t>(w.buf.size() - text_at));
    return true;
  }

  bool leaf(const TokenTree& t) {
    if (const char* what = leaf_fault(t)) return fail(what, t);
    if (!crossed_span(t.span())) return needs_trees();
    // Each record's fixed part goes in one append, its text in a second.
    char head[9];
    const std::string& text = t.text();
    switch (t.kind()) {
      case TokenKind::Ident:
      case TokenKind::Literal:
        head[0] = static_cast<char>(t.is_ident() ? kIdent : kLiteral);
        Writer::put_u32(head + 1, t.span().id);
        Writer::put_u32(head + 5, static_cast<uint32_t>(text.size()));
        w.buf.append(head, 9);
        w.buf.append(text);
        break;
      case TokenKind::Punct:
        head[0] = static_cast<char>(kPunct);
        head[1] = text[0];
        head[2] = static_cast<char>(t.spacing());
        Writer::put_u32(head + 3, t.span().id);
        w.buf.append(head, 7);
        break;
      case TokenKind::Group:
        break;
    }
    return true;
  }

  // The end of a run of source text starting at `s[i]`, or `i` when there is none worth it;
  // `group` is the index of the first new group from `s[i]` on, and moves past the run's.
  size_t source_run(const TokenStream& s, size_t i, size_t& group) {
    size_t j = i, tokens = 0, after = group;
    for (; j < s.size(); ++j) {
      const TokenTree& t = s[j];
      if (RunFacts::is_indexed(t)) {
        const RunFacts::Group& g = runs.groups[after];
        if (!g.info.plain) break;
        tokens += g.info.tokens;
        after = g.end;
      } else {
        if (!RunFacts::plain_leaf(t)) break;
        tokens += 1;
      }
    }
    // A trailing joint punctuation would glue onto whatever follows the run.
    while (j > i && s[j - 1].is_punct() && s[j - 1].spacing() == Spacing::Joint) {
      --j;
      tokens -= 1;
    }
    if (tokens < options.min_source_run) return i;
    group = after;
    return j;
  }

  bool stream(const TokenStream& root) {
    if (options.source_runs) runs.plan(root);
    struct Frame {
      const TokenStream* s;
      size_t next;
      size_t group;  // the index in runs.groups of the next new group met here
    };
    std::vector<Frame> stack{{&root, 0, 0}};
    while (!stack.empty()) {
      Frame& f = stack.back();
      const TokenStream& s = *f.s;
      if (f.next == s.size()) {
        stack.pop_back();
        if (!stack.empty()) w.u8(kEnd);
        continue;
      }
      if (options.source_runs) {
        size_t j = source_run(s, f.next, f.group);
        if (j > f.next) {
          if (!source_text(s, f.next, j)) return false;
          f.next = j;
          continue;
        }
      }
      const TokenTree& t = s[f.next++];
      // A new group's facts, and those of every new group inside it, are passed here.
      size_t inner = f.group + 1;
      if (options.source_runs && RunFacts::is_indexed(t)) f.group = runs.groups[f.group].end;
      if (t.origin() != kNoOrigin) {
        if (!crossed(t.origin())) return needs_trees();
        char head[5] = {static_cast<char>(kRef)};
        Writer::put_u32(head + 1, t.origin());
        w.buf.append(head, 5);
      } else if (t.is_group() && !crossed_span(t.span())) {
        return needs_trees();
      } else if (t.is_group() && t.contents_origin() != kNoOrigin) {
        if (!crossed(t.contents_origin())) return needs_trees();
        char head[10] = {static_cast<char>(kGroupOf), static_cast<char>(t.delimiter())};
        Writer::put_u32(head + 2, t.span().id);
        Writer::put_u32(head + 6, t.contents_origin());
        w.buf.append(head, 10);
      } else if (t.is_group()) {
        char head[6] = {static_cast<char>(kGroup), static_cast<char>(t.delimiter())};
        Writer::put_u32(head + 2, t.span().id);
        w.buf.append(head, 6);
        stack.push_back({&t.stream(), 0, inner});
      } else if (!leaf(t)) {
        return false;
      }
    }
    return true;
  }
};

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
      r.x = static_cast<uint32_t>(e.text.size());
      r.y = static_cast<uint32_t>(t.text().size());
      e.text += t.text();
  }
  return r;
}

// Every tree of `s` in pre-order, each handed to `visit`.
template <class Visit>
void pre_order(const TokenStream& s, Visit visit) {
  std::vector<std::pair<const TokenStream*, size_t>> stack{{&s, 0}};
  while (!stack.empty()) {
    auto& [stream, next] = stack.back();
    if (next == stream->size()) {
      stack.pop_back();
      continue;
    }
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
    stack.push_back(Frame{{}, Delimiter::None, 0});
    for (;;) {
      uint8_t tag;
      if (!r.u8(tag)) {
        err = malformed("unexpected end");
        return false;
      }
      TokenStream& s = stack.back().trees;
      uint32_t span_id = 0;
      std::string text;
      switch (tag) {
        case kEnd: {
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
  if (v.empty()) return false;
  // The compiler hands `$crate` to macros as one identifier and takes it back as one.
  if (v[0] == '$') return v == "$crate";
  if (v.size() > 2 && v[0] == 'r' && v[1] == '#') {
    v.remove_prefix(2);
    // These cannot be raw identifiers.
    if (v == "self" || v == "Self" || v == "super" || v == "crate" || v == "_") return false;
  }
  if (!kLeafBytes.start[static_cast<unsigned char>(v[0])]) return false;
  for (size_t i = 1; i < v.size(); ++i)
    if (!kLeafBytes.next[static_cast<unsigned char>(v[i])]) return false;
  return true;
}

ErrorOr<Input> decode_input(const Record* records, size_t count, std::string_view text) {
  InputDecoder d{records, records + count, text, 0, false, std::nullopt};
  Input in;
  Diagnostic err;
  if (!d.stream(in.attr, err)) return err;
  d.in_item = true;
  if (!d.stream(in.item, err)) return err;
  if (d.rec != d.end) return malformed("trailing records");
  in.tree_count = d.next_id;
  in.text_group = d.text_group;
  return in;
}

ErrorOr<std::vector<uint8_t>> encode_output(const TokenStream& out, EncodeOptions options) {
  OutputEncoder e;
  e.options = options;
  if (!e.stream(out)) return Diagnostic(e.fault, Span::call_site());
  e.w.u8(kEnd);
  return e.w.take();
}

EncodedInput encode_input(const TokenStream& attr, const TokenStream& item) {
  EncodedInput e;
  encode_input_stream(e, attr);
  encode_input_stream(e, item);
  return e;
}

EncodedInput encode_input_text_body(const TokenStream& attr, const TokenStream& item,
                                    const PrintFn& print) {
  if (item.empty() || !item[item.size() - 1].is_group(Delimiter::Brace))
    return encode_input(attr, item);
  EncodedInput e;
  encode_input_stream(e, attr);
  Record r{};
  r.tag = kStream;
  r.x = static_cast<uint32_t>(item.size());
  e.records.push_back(r);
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
  if (!d.r.at_end()) return malformed("trailing bytes");
  return std::move(d.out);
}

}  // namespace qv::wire
