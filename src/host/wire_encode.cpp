// The engine's answer, encoded for the bridge (see wire.h): references, new tokens and runs
// of source text, each token checked as one the compiler can take.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "host/char_class.h"
#include "host/wire.h"
#include "host/wire_detail.h"

namespace qv::wire {

using detail::malformed;
using detail::valid_delimiter;

namespace {

// ---- writing ----

// The bytes are written through a pointer into a buffer that doubles when full: at -Og each
// call into std::string or std::vector costs tens of instructions, and most writes are a few
// bytes. The buffer is left unfilled (a std::string or std::vector would fill it first).
class Writer {
 public:
  Writer() : bytes_(new uint8_t[kFirstSize]), at_(bytes_.get()), end_(at_ + kFirstSize) {}

  // Room for `n` more bytes at the end; they count once `advance(n)` says so.
  [[gnu::always_inline]] uint8_t* room(size_t n) {
    if (size_t(end_ - at_) < n) grow(n);
    return at_;
  }
  [[gnu::always_inline]] void advance(size_t n) { at_ += n; }
  size_t size() const { return size_t(at_ - bytes_.get()); }

  [[gnu::always_inline]] void u8(uint8_t v) {
    *room(1) = v;
    ++at_;
  }
  [[gnu::always_inline]] static void put_u32(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
  }
  void patch_u32(size_t at, uint32_t v) { put_u32(bytes_.get() + at, v); }
  std::vector<uint8_t> take() const { return std::vector<uint8_t>(bytes_.get(), at_); }

 private:
  // Most answers fit: one allocation, no growth.
  static constexpr size_t kFirstSize = 2048;

  void grow(size_t n) {
    size_t used = size();
    size_t capacity = std::max(2 * size_t(end_ - bytes_.get()), used + n);
    std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity]);
    std::memcpy(bigger.get(), bytes_.get(), used);
    bytes_ = std::move(bigger);
    at_ = bytes_.get() + used;
    end_ = bytes_.get() + capacity;
  }

  std::unique_ptr<uint8_t[]> bytes_;
  uint8_t* at_;
  uint8_t* end_;
};

[[gnu::always_inline]] inline bool valid_punct(const TokenTree& t) {
  return t.text().size() == 1 && chars::is_punct(static_cast<unsigned char>(t.text()[0]));
}

// What a leaf token would hand the compiler that it cannot take, or nullptr. Asked of every
// token written, so inlined even at -Og.
[[gnu::always_inline]] inline const char* leaf_fault(const TokenTree& t) {
  switch (t.kind()) {
    case TokenKind::Ident:
      return t.is_valid_ident() ? nullptr : "not an identifier";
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
    // Enough for most answers: the vectors grow once, not step by step from nothing.
    groups.reserve(64);
    stack.clear();
    stack.reserve(16);
    stack.push_back(frame(root, 0));
    Frame* top = &stack.back();
    for (;;) {
      if (top->next == top->end) {
        if (top == stack.data()) return;
        Group& g = groups[top->index];
        g.end = groups.size();
        const TokenTree& t = top[-1].next[-1];
        // Only a new group on the call site with real delimiters is judged by its contents.
        if (t.span().is_call_site() && t.delimiter() != Delimiter::None) g.info = top->info;
        Info done = g.info;
        stack.pop_back();
        top = &stack.back();
        top->info.plain &= done.plain;
        top->info.tokens += done.tokens;
        continue;
      }
      const TokenTree& t = *top->next++;
      if (is_indexed(t)) {
        size_t index = groups.size();
        groups.push_back(Group{Info{false, 1}, 0});
        stack.push_back(frame(t.stream(), index));
        top = &stack.back();
        continue;
      }
      top->info.plain &= plain_leaf(t);
      top->info.tokens += 1;
    }
  }

  std::vector<Group> groups;

 private:
  struct Frame {
    const TokenTree* next;
    const TokenTree* end;
    size_t index;  // of the group whose contents these are; unused for the root
    Info info;
  };
  static Frame frame(const TokenStream& s, size_t index) {
    const TokenTree* first = s.empty() ? nullptr : &s[0];
    return Frame{first, first ? first + s.size() : nullptr, index, Info{true, 2}};
  }
  std::vector<Frame> stack;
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
  // The spans of trees numbered below `text_trees_from` are the ids below its first one.
  bool crossed_span(Span span) const {
    return options.text_trees_from == kNoOrigin ||
           span.id < Span::of_tree(options.text_trees_from).id;
  }
  bool needs_trees() {
    fault = kNeedsTreesMessage;
    return false;
  }

  // Writes the trees `s[i, j)` as one source run: their text, spaced as TokenStream::to_string
  // spaces it, written straight into the buffer (no copy of the trees, no string in between),
  // every leaf validated on the way, since the compiler's lexer takes it as it stands.
  bool source_text(const TokenStream& s, size_t i, size_t j) {
    static const uint8_t kOpen[] = {'(', '{', '['};
    static const uint8_t kClose[] = {')', '}', ']'};
    // The tag, then the length, written once the text is.
    w.room(5)[0] = kSource;
    w.advance(5);
    size_t text_at = w.size();
    run_stack.clear();
    // Runs are shallow: one allocation for all of them, not a growth step per level.
    if (run_stack.capacity() == 0) run_stack.reserve(16);
    run_stack.push_back(RunFrame{&s[i], &s[0] + j});
    RunFrame* f = &run_stack.back();
    for (;;) {
      if (f->next == f->end) {
        if (f == run_stack.data()) break;
        run_stack.pop_back();
        f = &run_stack.back();
        const TokenTree& group = f->next[-1];
        if (group.delimiter() != Delimiter::None) w.u8(kClose[static_cast<int>(group.delimiter())]);
        if (f->next != f->end) w.u8(' ');
        continue;
      }
      const TokenTree& t = *f->next++;
      if (t.is_group()) {
        if (t.delimiter() != Delimiter::None) w.u8(kOpen[static_cast<int>(t.delimiter())]);
        const TokenStream& inner = t.stream();
        const TokenTree* first = inner.empty() ? nullptr : &inner[0];
        run_stack.push_back(RunFrame{first, first ? first + inner.size() : nullptr});
        f = &run_stack.back();
        continue;
      }
      if (const char* what = leaf_fault(t)) return fail(what, t);
      // The text and the space after it in one write.
      const std::string& text = t.text();
      size_t n = text.size();
      uint8_t* at = w.room(n + 1);
      std::memcpy(at, text.data(), n);
      if (f->next != f->end && !(t.is_punct() && t.spacing() == Spacing::Joint)) at[n++] = ' ';
      w.advance(n);
    }
    w.patch_u32(text_at - 4, static_cast<uint32_t>(w.size() - text_at));
    return true;
  }

  bool leaf(const TokenTree& t) {
    if (const char* what = leaf_fault(t)) return fail(what, t);
    if (!crossed_span(t.span())) return needs_trees();
    // Each record in one write: its fixed part, then its text.
    const std::string& text = t.text();
    switch (t.kind()) {
      case TokenKind::Ident:
      case TokenKind::Literal: {
        size_t n = text.size();
        uint8_t* at = w.room(9 + n);
        at[0] = t.is_ident() ? kIdent : kLiteral;
        Writer::put_u32(at + 1, t.span().id);
        Writer::put_u32(at + 5, static_cast<uint32_t>(n));
        std::memcpy(at + 9, text.data(), n);
        w.advance(9 + n);
        break;
      }
      case TokenKind::Punct: {
        uint8_t* at = w.room(7);
        at[0] = kPunct;
        at[1] = static_cast<uint8_t>(text[0]);
        at[2] = static_cast<uint8_t>(t.spacing());
        Writer::put_u32(at + 3, t.span().id);
        w.advance(7);
        break;
      }
      case TokenKind::Group:
        break;
    }
    return true;
  }

  // Whether `t` can be the first tree of a run (most trees written one by one cannot): asked
  // inline before source_run is called. `group` is the index of the next new group.
  [[gnu::always_inline]] bool may_start_run(const TokenTree& t, size_t group) const {
    return RunFacts::is_indexed(t) ? runs.groups[group].info.plain : RunFacts::plain_leaf(t);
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
    std::vector<Frame> stack;
    stack.reserve(16);
    stack.push_back(Frame{&root, 0, 0});
    Frame* f = &stack.back();
    for (;;) {
      const TokenStream& s = *f->s;
      if (f->next == s.size()) {
        if (f == stack.data()) return true;
        stack.pop_back();
        f = &stack.back();
        w.u8(kEnd);
        continue;
      }
      if (options.source_runs && may_start_run(s[f->next], f->group)) {
        size_t j = source_run(s, f->next, f->group);
        if (j > f->next) {
          if (!source_text(s, f->next, j)) return false;
          f->next = j;
          continue;
        }
      }
      const TokenTree& t = s[f->next++];
      // A new group's facts, and those of every new group inside it, are passed here.
      size_t inner = f->group + 1;
      if (options.source_runs && RunFacts::is_indexed(t)) f->group = runs.groups[f->group].end;
      if (t.origin() != kNoOrigin) {
        if (!crossed(t.origin())) return needs_trees();
        uint8_t* at = w.room(5);
        at[0] = kRef;
        Writer::put_u32(at + 1, t.origin());
        w.advance(5);
      } else if (t.is_group() && !crossed_span(t.span())) {
        return needs_trees();
      } else if (t.is_group() && t.contents_origin() != kNoOrigin) {
        if (!crossed(t.contents_origin())) return needs_trees();
        uint8_t* at = w.room(10);
        at[0] = kGroupOf;
        at[1] = static_cast<uint8_t>(t.delimiter());
        Writer::put_u32(at + 2, t.span().id);
        Writer::put_u32(at + 6, t.contents_origin());
        w.advance(10);
      } else if (t.is_group()) {
        uint8_t* at = w.room(6);
        at[0] = kGroup;
        at[1] = static_cast<uint8_t>(t.delimiter());
        Writer::put_u32(at + 2, t.span().id);
        w.advance(6);
        stack.push_back(Frame{&t.stream(), 0, inner});
        f = &stack.back();
      } else if (!leaf(t)) {
        return false;
      }
    }
  }
};

}  // namespace

ErrorOr<std::vector<uint8_t>> encode_output(const TokenStream& out, EncodeOptions options) {
  OutputEncoder e;
  e.options = options;
  if (!e.stream(out)) return Diagnostic(e.fault, Span::call_site());
  e.w.u8(kEnd);
  return e.w.take();
}

}  // namespace qv::wire
