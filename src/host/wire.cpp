// The input as the bridge sends it, decoded into the token model (see wire.h).
#include "host/wire.h"

#include <optional>
#include <utility>

#include "host/wire_detail.h"

namespace qv::wire {

using detail::malformed;
using detail::valid_delimiter;

namespace {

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
    stack.reserve(16);
    stack.push_back(Frame{{}, count, 0, Delimiter::None});
    stack.back().trees.reserve(count);
    Frame* top = &stack.back();
    for (;;) {
      if (top->left == 0) {
        if (top == stack.data()) {
          out = std::move(top->trees);
          return true;
        }
        const uint32_t id = top->id;
        TokenTree g = TokenTree::group(top->delimiter, std::move(top->trees), Span::of_tree(id),
                                       Span::open_of(id), Span::close_of(id));
        g.set_origin(id);
        stack.pop_back();
        top = &stack.back();
        top->trees.push(std::move(g));
        continue;
      }
      if (rec == end) {
        err = malformed("unexpected end");
        return false;
      }
      --top->left;
      const Record& r = *rec++;
      uint32_t id = next_id++;
      std::string_view s;
      TokenStream& trees = top->trees;
      // Each tree is made in the push and numbered where it then stands: a tree made first
      // and moved in would cost a move and a destruction more, and a call to number it.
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
          top = &stack.back();
          top->trees.reserve(r.x);
          continue;
        case kIdent:
          if (!get_text(r, s)) {
            err = malformed("bad identifier");
            return false;
          }
          trees.push(TokenTree::ident(s, Span::of_tree(id)));
          break;
        case kPunct:
          if (r.b > 1) {
            err = malformed("bad punctuation");
            return false;
          }
          trees.push(TokenTree::punct(static_cast<char>(r.a), static_cast<Spacing>(r.b),
                                      Span::of_tree(id)));
          break;
        case kLiteral:
          if (!get_text(r, s)) {
            err = malformed("bad literal");
            return false;
          }
          trees.push(TokenTree::literal(s, Span::of_tree(id)));
          break;
        case kText:
          // Only as the item's last tree: the numbers of its trees, had they crossed, follow.
          if (!in_item || stack.size() != 1 || top->left != 0 || rec != end ||
              !valid_delimiter(r.a) || !get_text(r, s)) {
            err = malformed("bad text group");
            return false;
          }
          text_group = TextGroup{id, static_cast<Delimiter>(r.a), s};
          trees.push(TokenTree::group(static_cast<Delimiter>(r.a), {}, Span::of_tree(id),
                                      Span::open_of(id), Span::close_of(id)));
          break;
        default:
          err = malformed("unknown record");
          return false;
      }
      trees[trees.size() - 1].set_origin(id);
    }
  }
};

}  // namespace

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

}  // namespace qv::wire
