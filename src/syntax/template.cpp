#include "syntax/template.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "syntax/lexer.h"

namespace qv {

void TmplArg::append_to(TokenStream& out) const {
  switch (kind_) {
    case Kind::Stream:
      out.append(stream_ ? *stream_ : owned_stream_);
      break;
    case Kind::Tree:
      out.push(tree_ ? *tree_ : owned_tree_);
      break;
    case Kind::List:
      break;  // lists are only expanded element by element
  }
}

size_t TmplArg::size_hint() const {
  switch (kind_) {
    case Kind::Stream:
      return (stream_ ? *stream_ : owned_stream_).size();
    case Kind::Tree:
      return 1;
    case Kind::List:
      break;
  }
  const std::vector<TokenStream>& elements = list();
  size_t n = elements.size();
  for (const TokenStream& e : elements) n += e.size();
  return n;
}

namespace {

constexpr size_t kNoIndex = std::numeric_limits<size_t>::max();

struct Binding {
  std::string_view name;
  const TmplArg* arg = nullptr;
  bool used = false;
};

// Placeholder names are short, and at -Og a std::string_view comparison is a chain of calls.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// Whether a `#` (a placeholder, or an attribute) is anywhere in `in`; template texts are ours,
// and shallow.
bool has_hash(const TokenStream& in) {
  for (const TokenTree& t : in)
    if (t.is_punct('#') || (t.is_group() && has_hash(t.stream()))) return true;
  return false;
}

// `#` followed by an identifier or a parenthesized group.
bool placeholder_at(const TokenStream& in, size_t i) {
  return i + 1 < in.size() && in[i].is_punct('#') &&
         (in[i + 1].is_ident() || in[i + 1].is_group(Delimiter::Parenthesis));
}

class Expander {
 public:
  using Args = std::initializer_list<std::pair<std::string_view, TmplArg>>;

  Expander(const Template& code, Span span, Args args)
      : code_(code.code()),
        template_(code),
        span_(span),
        call_site_(span.id == 0 && span.line == 0 && span.column == 0) {
    if (args.size() > kInlineBindings) {
      more_bindings_.resize(args.size());
      bindings_ = more_bindings_.data();
    }
    for (const auto& [name, arg] : args) {
      for (const Binding& b : bindings()) {
        if (same_name(b.name, name)) fail("argument `" + std::string(name) + "` is given twice");
      }
      bindings_[count_++] = Binding{name, &arg};
      arg_trees_ += arg.size_hint();
    }
  }
  Expander(const Expander&) = delete;
  Expander& operator=(const Expander&) = delete;

  // The trees all arguments put in place (TmplArg::size_hint): what a stream of the template
  // reserves beyond its own, so that it grows once, not step by step with every tree moved
  // at each step.
  size_t arg_trees() const { return arg_trees_; }

  void check_all_used() const {
    for (const Binding& b : bindings()) {
      if (!b.used) fail("argument `" + std::string(b.name) + "` is not used");
    }
  }

  // Appends the expansion of `in` to `out`; `rep` is the element index inside a repetition.
  void expand(const TokenStream& in, TokenStream& out, size_t rep) {
    const size_t n = in.size();
    // On the call site, tokens that come out as they are go in whole segments.
    const std::vector<Template::Segment>* segments = call_site_ ? &template_.segments(in) : nullptr;
    size_t next_segment = 0;
    for (size_t i = 0; i < n; ++i) {
      // A segment whose start a placeholder stepped over is passed too (none is, as planned).
      while (segments && next_segment < segments->size() && (*segments)[next_segment].begin < i)
        ++next_segment;
      if (segments && next_segment < segments->size() && (*segments)[next_segment].begin == i) {
        const Template::Segment& seg = (*segments)[next_segment++];
        out.append(seg.tokens);
        i = seg.end - 1;
        continue;
      }
      const TokenTree& t = in[i];
      if (t.is_punct('#') && i + 1 < n) {
        const TokenTree& next = in[i + 1];
        if (next.is_ident()) {
          Binding& b = find(next.text());
          if (b.arg->is_list()) {
            if (rep == kNoIndex) fail("list argument `#" + next.text() + "` outside a repetition");
            out.append(b.arg->list()[rep]);
          } else {
            b.arg->append_to(out);
          }
          ++i;
          continue;
        }
        if (next.is_group(Delimiter::Parenthesis)) {
          i = repeat(in, i, out, rep);
          continue;
        }
        if (next.is_punct('#')) {
          out.push(TokenTree::punct('#', next.spacing(), span_));
          ++i;
          continue;
        }
      }
      if (t.is_group()) {
        // On the call site the lexed group is already what lexing the text would give.
        if (call_site_ && !has_hash(t.stream())) {
          out.push(t);
          continue;
        }
        TokenStream inner;
        inner.reserve(t.stream().size() + arg_trees_);
        expand(t.stream(), inner, rep);
        out.push(TokenTree::group(t.delimiter(), std::move(inner), span_));
        continue;
      }
      if (t.is_punct() && t.spacing() == Spacing::Joint && placeholder_at(in, i + 1)) {
        // The `#` made it joint; what is put in its place is not part of the operator.
        out.push(TokenTree::punct(t.punct_char(), Spacing::Alone, span_));
        continue;
      }
      if (call_site_) {
        // Lexed on the call site, the token is already what lexing the text would make.
        out.push(t);
      } else {
        // As lexing the text with `span_` would have made it: copied in place, then respanned.
        out.push(t);
        out[out.size() - 1].set_span(span_);
      }
    }
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::logic_error("tmpl: " + what + " in template `" + std::string(code_) + "`");
  }

  Binding& find(const std::string& name) {
    for (Binding& b : bindings()) {
      if (same_name(b.name, name)) {
        b.used = true;
        return b;
      }
    }
    fail("unknown placeholder `#" + name + "`");
  }

  // Marks every argument named in `in` as used and finds the common length of its lists.
  void scan(const TokenStream& in, size_t& length, std::string& first_list) {
    for (size_t i = 0; i < in.size(); ++i) {
      if (in[i].is_punct('#') && i + 1 < in.size() && in[i + 1].is_punct('#')) {
        ++i;  // `##`: a plain `#`
      } else if (placeholder_at(in, i)) {
        if (in[i + 1].is_group()) fail("nested repetition");
        const std::string& name = in[i + 1].text();
        Binding& b = find(name);
        if (b.arg->is_list()) {
          size_t size = b.arg->list().size();
          if (length == kNoIndex) {
            length = size;
            first_list = name;
          } else if (size != length) {
            fail("lists of different lengths in one repetition: `#" + first_list + "` has " +
                 std::to_string(length) + " elements, `#" + name + "` has " + std::to_string(size));
          }
        }
        ++i;
      } else if (in[i].is_group()) {
        scan(in[i].stream(), length, first_list);
      }
    }
  }

  // Expands the repetition whose `#` is at `in[i]`; returns the index of its last token.
  size_t repeat(const TokenStream& in, size_t i, TokenStream& out, size_t rep) {
    if (rep != kNoIndex) fail("nested repetition");
    const TokenStream& body = in[i + 1].stream();
    size_t j = i + 2;
    const TokenTree* separator = nullptr;
    if (j < in.size() && in[j].is_punct('*')) {
      // no separator
    } else if (j + 1 < in.size() && in[j].is_punct() && in[j + 1].is_punct('*')) {
      separator = &in[j];
      ++j;
    } else {
      fail("`#(...)` without `*` or a separator and `*`");
    }
    size_t length = kNoIndex;
    std::string first_list;
    scan(body, length, first_list);
    if (length == kNoIndex) fail("repetition that names no list argument");
    for (size_t k = 0; k < length; ++k) {
      if (k > 0 && separator) {
        out.push(TokenTree::punct(separator->punct_char(), Spacing::Alone, span_));
      }
      expand(body, out, k);
    }
    return j;
  }

  std::string_view code_;
  const Template& template_;
  Span span_;
  bool call_site_;  // span_ is exactly the span the template's tokens were lexed with
  // The arguments, in place for the few most templates take (no allocation), else in
  // more_bindings_.
  static constexpr size_t kInlineBindings = 8;
  Binding inline_bindings_[kInlineBindings];
  std::vector<Binding> more_bindings_;
  Binding* bindings_ = inline_bindings_;
  size_t count_ = 0;
  struct Bindings {
    Binding* first;
    Binding* last;
    Binding* begin() const { return first; }
    Binding* end() const { return last; }
  };
  Bindings bindings() const { return Bindings{bindings_, bindings_ + count_}; }
  size_t arg_trees_ = 0;
};

}  // namespace

Template::Template(std::string_view code) : code_(code) {
  LexOptions options;
  options.origins = false;
  options.span = Span::call_site();
  auto lexed = lex(code, options);
  if (!lexed) {
    const Diagnostic& d = lexed.error();
    throw std::logic_error("tmpl: template does not lex: " + d.message + " at " +
                           std::to_string(d.start.line) + ":" + std::to_string(d.start.column) +
                           " in `" + std::string(code) + "`");
  }
  tokens_ = std::move(lexed).value();
  plan(tokens_);
}

// Walks `stream` as Expander::expand does on the call site and keeps each run of two or more
// tokens it would push as they are; then does the same for the streams expand() enters.
void Template::plan(const TokenStream& stream) {
  constexpr size_t kMinSegment = 2;
  std::vector<Segment> found;
  std::vector<const TokenStream*> inner;
  const size_t n = stream.size();
  size_t start = 0;
  auto close = [&](size_t end) {
    if (end - start >= kMinSegment) {
      Segment seg{start, end, {}};
      seg.tokens.reserve(end - start);
      for (size_t k = start; k < end; ++k) seg.tokens.push(stream[k]);
      found.push_back(std::move(seg));
    }
  };
  size_t i = 0;
  for (; i < n; ++i) {
    const TokenTree& t = stream[i];
    size_t width = 0;  // of a placeholder, `##` or repetition at `i`; 0: a token as it is
    if (t.is_punct('#') && i + 1 < n) {
      const TokenTree& next = stream[i + 1];
      if (next.is_ident() || next.is_punct('#')) {
        width = 2;
      } else if (next.is_group(Delimiter::Parenthesis)) {
        size_t j = i + 2;
        if (j < n && stream[j].is_punct('*')) {
          width = j - i + 1;
        } else if (j + 1 < n && stream[j].is_punct() && stream[j + 1].is_punct('*')) {
          width = j + 1 - i + 1;
        } else {
          break;  // malformed: expand() reports it; no segment from here on
        }
        inner.push_back(&next.stream());
      }
    }
    bool special = width > 0 || (t.is_group() && has_hash(t.stream())) ||
                   (t.is_punct() && t.spacing() == Spacing::Joint && placeholder_at(stream, i + 1));
    if (!special) continue;
    close(i);
    if (width == 0 && t.is_group()) inner.push_back(&t.stream());
    i += width > 0 ? width - 1 : 0;
    start = i + 1;
  }
  close(i < n ? i : n);
  if (!found.empty()) segments_.emplace_back(&stream, std::move(found));
  for (const TokenStream* s : inner) plan(*s);
}

const std::vector<Template::Segment>& Template::segments(const TokenStream& stream) const {
  static const std::vector<Segment> kNone;
  for (const auto& [s, segs] : segments_)
    if (s == &stream) return segs;
  return kNone;
}

void tmpl_into(TokenStream& out, const Template& code,
               std::initializer_list<std::pair<std::string_view, TmplArg>> args, Span span) {
  Expander expander(code, span, args);
  // Room for the template's own trees and every argument's, as if all stood at the top level
  // (each group of the template reserves the same way).
  size_t need = out.size() + code.tokens().size() + expander.arg_trees();
  size_t capacity = out.capacity();
  if (need > capacity) out.reserve(std::max(need, 2 * capacity));
  expander.expand(code.tokens(), out, kNoIndex);
  expander.check_all_used();
}

TokenStream tmpl(const Template& code,
                 std::initializer_list<std::pair<std::string_view, TmplArg>> args, Span span) {
  TokenStream out;
  tmpl_into(out, code, args, span);
  return out;
}

TokenStream tmpl(std::string_view code,
                 std::initializer_list<std::pair<std::string_view, TmplArg>> args, Span span) {
  return tmpl(Template(code), args, span);
}

}  // namespace qv
