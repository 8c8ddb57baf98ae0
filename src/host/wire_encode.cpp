// The engine's answer, encoded for the bridge (see wire.h): references, new tokens and runs
// of source text, each token checked as one the compiler can take.
#include <optional>
#include <utility>

#include "host/wire.h"
#include "host/wire_detail.h"

namespace qv::wire {

using detail::malformed;
using detail::valid_delimiter;

namespace {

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

ErrorOr<std::vector<uint8_t>> encode_output(const TokenStream& out, EncodeOptions options) {
  OutputEncoder e;
  e.options = options;
  if (!e.stream(out)) return Diagnostic(e.fault, Span::call_site());
  e.w.u8(kEnd);
  return e.w.take();
}

}  // namespace qv::wire
