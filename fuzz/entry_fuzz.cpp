// libFuzzer target: the macro's real entry, as the compiler drives it. The input is an
// argument list and an item, separated by a line `%%` (no such line: the whole input is the
// item, and a leading `#[instrument(...)]` on it gives the arguments). Both are lexed, encoded as
// the bridge encodes them, expanded by `quorvel_expand` and decoded back. The answer must be well
// formed (groups balanced, every identifier, punctuation and literal one the compiler accepts,
// every span one the bridge knows, source runs that lex), never an internal error, and the same on
// a second call. The item is also sent with its body as text, as the bridge first sends it
// (printed compactly and laid out): that must ask for the trees or answer with the very same
// bytes. `DOLLAR_CRATE` and `NONE(...)` in the item stand for trees no text lexes to: the one
// identifier `$crate`, an invisible group (a `macro_rules` fragment).
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/check.h"
#include "host/wire.h"
#include "syntax/lexer.h"
#include "syntax/pretty.h"
#include "tools/lib/entry_call.h"
#include "tools/lib/instrument_attr.h"

namespace {

using qv::TokenStream;
using qv::TokenTree;

std::vector<uint8_t> expand(const qv::wire::EncodedInput& in) {
  qv::entry::Call c = qv::entry::call(in);
  if (c.status != qv::wire::kAnswered)
    qv::fuzz::fail("the engine failed", std::string(c.bytes.begin(), c.bytes.end()));
  return std::move(c.bytes);
}

// The trees the markers stand for. Without recursion: the input may nest deep.
TokenStream as_compiler_hands(const TokenStream& root) {
  struct Frame {
    const TokenStream* in;
    size_t next;
    TokenStream out;
    qv::Delimiter delimiter;
    qv::Span span;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{&root, 0, {}, qv::Delimiter::None, {}});
  for (;;) {
    Frame& f = stack.back();
    if (f.next == f.in->size()) {
      if (stack.size() == 1) return std::move(f.out);
      Frame done = std::move(f);
      stack.pop_back();
      stack.back().out.push(TokenTree::group(done.delimiter, std::move(done.out), done.span));
      continue;
    }
    const TokenStream& s = *f.in;
    const TokenTree& t = s[f.next++];
    if (t.is_ident("DOLLAR_CRATE")) {
      f.out.push(TokenTree::ident("$crate", t.span()));
    } else if (t.is_ident("NONE") && f.next < s.size() &&
               s[f.next].is_group(qv::Delimiter::Parenthesis)) {
      const TokenTree& g = s[f.next++];
      stack.push_back(Frame{&g.stream(), 0, {}, qv::Delimiter::None, g.span()});
    } else if (t.is_group()) {
      stack.push_back(Frame{&t.stream(), 0, {}, t.delimiter(), t.span()});
    } else {
      f.out.push(t);
    }
  }
}

// The body as text, each way it may be printed: the trees' answer, or a request for them.
void check_text_body(const TokenStream& attr, const TokenStream& item,
                     const std::vector<uint8_t>& trees, std::string_view source) {
  if (!qv::entry::has_text_body(item)) return;
  const qv::wire::PrintFn printers[] = {nullptr,
                                        [](const TokenStream& s) { return qv::syntax::pretty(s); }};
  for (const qv::wire::PrintFn& print : printers) {
    qv::entry::Call c = qv::entry::call(qv::wire::encode_input_text_body(attr, item, print));
    if (c.status == qv::wire::kAnswered && c.bytes != trees)
      qv::fuzz::fail("the body's text answers otherwise than its trees", std::string(source));
    if (c.status == qv::wire::kNeedsTrees && !c.bytes.empty())
      qv::fuzz::fail("a request for the trees with an answer", std::string(source));
    if (c.status != qv::wire::kAnswered && c.status != qv::wire::kNeedsTrees)
      qv::fuzz::fail("the engine failed with the body as text",
                     std::string(c.bytes.begin(), c.bytes.end()));
  }
}

// A literal the compiler's lexer reads back as that one literal (a `-` before it allowed,
// as the compiler allows it).
bool valid_literal(const std::string& text) {
  qv::LexOptions options;
  options.origins = false;
  qv::ErrorOr<TokenStream> t = qv::lex(text, options);
  if (!t) return false;
  size_t i = t->size() == 2 && (*t)[0].is_punct('-') ? 1 : 0;
  return t->size() == i + 1 && (*t)[i].is_literal() &&
         (i == 0 ? (*t)[0].text() == text : text.size() > 1 && (*t)[1].text() == text.substr(1));
}

// Every span is the call site or one of the `tree_count` input trees' (the bridge knows no other).
void check_tokens(const TokenStream& out, uint32_t tree_count) {
  std::vector<std::pair<const TokenStream*, size_t>> stack{{&out, 0}};
  while (!stack.empty()) {
    auto& [s, next] = stack.back();
    if (next == s->size()) {
      stack.pop_back();
      continue;
    }
    const TokenTree& t = (*s)[next++];
    if (!t.span().is_call_site() && t.span().tree() >= tree_count)
      qv::fuzz::fail("a span the bridge does not know", t.to_string());
    if (t.is_group()) {
      stack.push_back({&t.stream(), 0});
    } else if (t.is_ident() && !qv::valid_ident_text(t.text())) {
      qv::fuzz::fail("not an identifier", t.text());
    } else if (t.is_literal() && !valid_literal(t.text())) {
      qv::fuzz::fail("not a literal", t.text());
    }
  }
}

// `compile_error! { "internal error ..." }` anywhere at the top: the engine's own fault.
void check_no_internal_error(const TokenStream& out) {
  for (size_t i = 0; i + 2 < out.size(); ++i) {
    if (!out[i].is_ident("compile_error") || !out[i + 1].is_punct('!')) continue;
    const TokenStream& body = out[i + 2].stream();
    if (!body.empty() && body[0].text().rfind("\"internal error", 0) == 0)
      qv::fuzz::fail("an internal error", out.to_string());
  }
}

// An item written as users write it, `#[instrument(...)] fn ...` (as the test data has it),
// gives its arguments to the attribute, as the compiler would.
void take_leading_attribute(TokenStream& attr, TokenStream& item) {
  if (!attr.empty()) return;
  std::optional<TokenStream> args = qv::tools::instrument_args_at(item, 0);
  if (!args) return;
  attr = std::move(*args);
  TokenStream rest;
  for (size_t i = 2; i < item.size(); ++i) rest.push(item[i]);
  item = std::move(rest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view attr_text, item_text = text;
  constexpr std::string_view kSeparator = "\n%%\n";
  if (size_t at = text.find(kSeparator); at != std::string_view::npos) {
    attr_text = text.substr(0, at);
    item_text = text.substr(at + kSeparator.size());
  }
  qv::ErrorOr<TokenStream> attr = qv::lex(attr_text);
  qv::ErrorOr<TokenStream> item = qv::lex(item_text);
  if (!attr || !item) return 0;
  take_leading_attribute(*attr, *item);
  *item = as_compiler_hands(*item);

  qv::wire::EncodedInput in = qv::wire::encode_input(*attr, *item);
  std::vector<uint8_t> bytes = expand(in);
  if (expand(in) != bytes) qv::fuzz::fail("two expansions differ", std::string(item_text));
  check_text_body(*attr, *item, bytes, item_text);

  // The trees as the engine numbered them, with the spans the bridge gives them.
  qv::ErrorOr<qv::wire::Input> decoded =
      qv::wire::decode_input(in.records.data(), in.records.size(), in.text);
  if (!decoded) qv::fuzz::fail(decoded.error().message.c_str(), std::string(item_text));
  std::vector<TokenTree> inputs = qv::wire::flatten_inputs(decoded->attr, decoded->item);
  std::string bad_source;
  qv::wire::LexFn lex_run = [&bad_source](const std::string& source) {
    qv::LexOptions options;
    options.origins = false;
    options.span = qv::Span::call_site();
    qv::ErrorOr<TokenStream> t = qv::lex(source, options);
    if (!t) {
      bad_source = source;
      return TokenStream{};
    }
    return std::move(*t);
  };
  qv::ErrorOr<qv::wire::DecodedOutput> out =
      qv::wire::decode_output(bytes.data(), bytes.size(), inputs, lex_run);
  if (!out) qv::fuzz::fail(out.error().message.c_str(), std::string(item_text));
  if (!bad_source.empty()) qv::fuzz::fail("a source run that does not lex", bad_source);
  check_tokens(out->stream, static_cast<uint32_t>(inputs.size()));
  check_no_internal_error(out->stream);
  return 0;
}
