#include "host/wire.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include "host/diagnostic.h"

namespace qv::wire {
namespace {

TokenStream sample_item() {
  // fn r#f(x: u8) -> u8 { x + 1 }   with an invisible group and a raw identifier
  TokenStream params{TokenTree::ident("x"), TokenTree::punct(':'), TokenTree::ident("u8")};
  TokenStream inner{TokenTree::ident("x"), TokenTree::punct('+'), TokenTree::literal("1_u8")};
  TokenStream body{TokenTree::group(Delimiter::None, inner)};
  return TokenStream{TokenTree::ident("fn"),
                     TokenTree::ident("r#f"),
                     TokenTree::group(Delimiter::Parenthesis, params),
                     TokenTree::punct('-', Spacing::Joint),
                     TokenTree::punct('>', Spacing::Alone),
                     TokenTree::ident("u8"),
                     TokenTree::group(Delimiter::Brace, body)};
}

Input decode(const TokenStream& attr, const TokenStream& item) {
  EncodedInput e = encode_input(attr, item);
  ErrorOr<Input> in = decode_input(e.records.data(), e.records.size(), e.text);
  EXPECT_TRUE(in.ok()) << (in.ok() ? "" : in.error().message);
  return std::move(in).value();
}

TEST(WireInput, RoundTripKeepsEveryFieldAndNumbersTreesInPreOrder) {
  TokenStream attr{TokenTree::ident("level"), TokenTree::punct('='),
                   TokenTree::literal("\"debug\"")};
  Input in = decode(attr, sample_item());
  EXPECT_EQ(in.attr, attr);
  EXPECT_EQ(in.item, sample_item());
  // 3 attribute trees, then fn, r#f, (, x, :, u8, -, >, u8, {, none-group, x, +, 1_u8.
  EXPECT_EQ(in.tree_count, 17u);
  EXPECT_EQ(in.attr[0].origin(), 0u);
  EXPECT_EQ(in.item[0].origin(), 3u);
  EXPECT_TRUE(in.item[1].is_raw());
  EXPECT_EQ(in.item[1].text(), "r#f");
  const TokenTree& params = in.item[2];
  EXPECT_EQ(params.origin(), 5u);
  EXPECT_EQ(params.span(), Span::of_tree(5));
  EXPECT_EQ(params.open_span(), Span::open_of(5));
  EXPECT_EQ(params.close_span(), Span::close_of(5));
  EXPECT_EQ(params.stream()[0].origin(), 6u);
  EXPECT_EQ(in.item[3].spacing(), Spacing::Joint);
  EXPECT_EQ(in.item[4].spacing(), Spacing::Alone);
  const TokenTree& none = in.item[6].stream()[0];
  EXPECT_EQ(none.delimiter(), Delimiter::None);
  EXPECT_EQ(none.stream()[2].text(), "1_u8");
  EXPECT_EQ(none.stream()[2].origin(), 16u);
}

TEST(WireInput, MalformedBuffersAreErrorsNotCrashes) {
  EncodedInput good = encode_input({}, sample_item());
  auto refused = [](const EncodedInput& e) {
    return !decode_input(e.records.data(), e.records.size(), e.text).ok();
  };
  // Every truncation of the records or of the text, and a few corruptions, are refused.
  for (size_t n = 0; n < good.records.size(); ++n) {
    EncodedInput cut = good;
    cut.records.resize(n);
    EXPECT_TRUE(refused(cut)) << "records cut at " << n;
  }
  EncodedInput bad = good;
  bad.text.pop_back();
  EXPECT_TRUE(refused(bad));
  bad = good;
  bad.records[2].tag = 0x77;  // the second tree of the item: unknown
  EXPECT_TRUE(refused(bad));
  bad = good;
  bad.records[1].x = 1u << 30;  // a tree count far beyond what there is
  EXPECT_TRUE(refused(bad));
  bad = good;
  bad.records.push_back(Record{kPunct, '+', 0, 0, 0, 0});
  EXPECT_TRUE(refused(bad));
}

// The body as text: one record, and only as the item's last top-level tree, for the numbers
// of its trees, had they crossed, follow it; anywhere else, or with text out of bounds, the
// buffer is malformed.
TEST(WireInput, ABodyAsTextIsTheItemsLastTreeOrMalformed) {
  TokenStream attr{TokenTree::ident("ret")};
  EncodedInput good = encode_input_text_body(attr, sample_item());
  ErrorOr<Input> in = decode_input(good.records.data(), good.records.size(), good.text);
  ASSERT_TRUE(in.ok()) << in.error().message;
  ASSERT_TRUE(in->text_group.has_value());
  // ret; fn, r#f, (, x, :, u8, -, >, u8; then the body, tree 10.
  EXPECT_EQ(in->text_group->origin, 10u);
  EXPECT_EQ(in->text_group->text, sample_item()[6].stream().to_string());
  const TokenTree& body = in->item[6];
  EXPECT_TRUE(body.is_group(Delimiter::Brace));
  EXPECT_TRUE(body.stream().empty());
  EXPECT_EQ(body.origin(), 10u);
  EXPECT_EQ(in->tree_count, 11u);

  const Record text = good.records.back();
  auto refused = [](const EncodedInput& e) {
    return !decode_input(e.records.data(), e.records.size(), e.text).ok();
  };
  struct Bad {
    const char* what;
    EncodedInput input;
  };
  std::vector<Bad> cases;
  auto add = [&cases](const char* what, EncodedInput e) { cases.push_back({what, std::move(e)}); };
  {
    EncodedInput e = good;  // the attribute's one tree
    e.records[1] = text;
    add("in the attribute", e);
  }
  {
    EncodedInput e = encode_input(attr, sample_item());
    e.records[6] = text;  // `x` inside the parameters' group
    add("inside a group", e);
  }
  {
    EncodedInput e = good;
    e.records[2].x += 1;  // one more top-level tree after it
    e.records.push_back(Record{kPunct, ';', 0, 0, 0, 0});
    add("before another top-level tree", e);
  }
  {
    EncodedInput e = good;
    e.records.push_back(Record{kPunct, ';', 0, 0, 0, 0});
    add("followed by trailing records", e);
  }
  {
    EncodedInput e = good;
    e.records.back().x = static_cast<uint32_t>(e.text.size()) + 1;
    add("text starting past the end", e);
  }
  {
    EncodedInput e = good;
    e.records.back().y = 0xFFFFFFFFu;
    add("text running past the end", e);
  }
  {
    EncodedInput e = good;
    e.records.back().a = 9;
    add("a bad delimiter", e);
  }
  for (const Bad& b : cases) EXPECT_TRUE(refused(b.input)) << b.what;
}

// Runs `f` on a thread with a small stack, so that any recursion over nesting depth would
// overflow it at once.
void on_small_stack(void (*f)()) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 512 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* arg) -> void* {
                  reinterpret_cast<void (*)()>(arg)();
                  return nullptr;
                },
                reinterpret_cast<void*>(f)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Far deeper than the compiler itself can lex (it overflows its own stack near 10,500).
constexpr int kDeep = 100000;

TEST(Wire, AnyNestingDepthCrossesBothWaysWithoutRecursion) {
  on_small_stack([] {
    TokenStream item{TokenTree::ident("x")};
    for (int i = 0; i < kDeep; ++i)
      item = TokenStream{TokenTree::ident("f"),
                         TokenTree::group(static_cast<Delimiter>(i % 3), std::move(item))};
    EncodedInput e = encode_input({}, item);
    ErrorOr<Input> in = decode_input(e.records.data(), e.records.size(), e.text);
    ASSERT_TRUE(in.ok()) << in.error().message;
    EXPECT_EQ(in->tree_count, 2u * kDeep + 1);
    EXPECT_TRUE(in->item == item);
    // New tokens all through (no references), with and without source runs.
    TokenStream fresh = in->item.with_span(Span::of_tree(3));
    std::vector<TokenTree> inputs = flatten_inputs(in->attr, in->item);
    for (bool runs : {false, true}) {
      TokenStream out = runs ? item : fresh;
      ErrorOr<std::vector<uint8_t>> bytes = encode_output(out, EncodeOptions{runs, 4});
      ASSERT_TRUE(bytes.ok()) << bytes.error().message;
      ErrorOr<DecodedOutput> d = decode_output(bytes->data(), bytes->size(), inputs);
      ASSERT_TRUE(d.ok()) << d.error().message;
      EXPECT_TRUE(d->refs.empty());
      if (runs) {
        ASSERT_EQ(d->sources.size(), 1u);
        EXPECT_EQ(d->sources[0].size(), out.to_string().size());
      } else {
        EXPECT_TRUE(d->stream == out);
      }
    }
  });
}

DecodedOutput round_trip(const TokenStream& out, const Input& in, EncodeOptions options = {}) {
  ErrorOr<std::vector<uint8_t>> bytes = encode_output(out, options);
  EXPECT_TRUE(bytes.ok());
  std::vector<TokenTree> inputs = flatten_inputs(in.attr, in.item);
  ErrorOr<DecodedOutput> d = decode_output(bytes->data(), bytes->size(), inputs);
  EXPECT_TRUE(d.ok()) << (d.ok() ? "" : d.error().message);
  return std::move(d).value();
}

TEST(WireOutput, UnchangedTreesTravelAsReferences) {
  Input in = decode({}, sample_item());
  DecodedOutput d = round_trip(in.item, in);
  // One reference per top-level tree: the bridge re-emits each whole tree it received.
  EXPECT_EQ(d.refs, (std::vector<uint32_t>{0, 1, 2, 6, 7, 8, 9}));
  EXPECT_EQ(d.stream, in.item);
}

TEST(WireOutput, NewTokensCarryTheirSpanIds) {
  Input in = decode({}, sample_item());
  const TokenTree& params = in.item[2];
  TokenStream out{
      TokenTree::ident("r#async", params.span()),
      TokenTree::punct(':', Spacing::Joint, params.open_span()),
      TokenTree::punct(':', Spacing::Alone, params.close_span()),
      TokenTree::literal("\"x\"", Span::call_site()),
      TokenTree::group(Delimiter::Bracket, TokenStream{in.item[0]}, in.item[6].span()),
  };
  DecodedOutput d = round_trip(out, in, EncodeOptions{false, 0});
  ASSERT_EQ(d.stream.size(), 5u);
  EXPECT_EQ(d.stream, out);
  EXPECT_EQ(d.stream[0].span(), params.span());
  EXPECT_EQ(d.stream[1].span(), params.open_span());
  EXPECT_EQ(d.stream[2].span(), params.close_span());
  EXPECT_TRUE(d.stream[3].span().is_call_site());
  EXPECT_EQ(d.stream[4].span(), in.item[6].span());
  EXPECT_EQ(d.refs, (std::vector<uint32_t>{0}));  // the `fn` inside the new group
}

TEST(WireOutput, AGroupWhoseSpanChangedHandsBackTheInputContents) {
  Input in = decode({}, sample_item());
  TokenTree body = in.item[6];
  body.set_span(Span::call_site());
  DecodedOutput d = round_trip(TokenStream{body}, in, EncodeOptions{false, 0});
  ASSERT_EQ(d.stream.size(), 1u);
  EXPECT_EQ(d.stream, TokenStream{body});
  EXPECT_TRUE(d.stream[0].span().is_call_site());
  // One record: the compiler gets the contents of the body (tree 9) back, not a rebuilt copy.
  EXPECT_EQ(d.refs, (std::vector<uint32_t>{9}));
  // Contents that changed are rebuilt.
  TokenTree respanned = in.item[6].with_span(Span::call_site());
  EXPECT_EQ(respanned.contents_origin(), kNoOrigin);
}

TEST(WireOutput, CallSiteRunsGoAsSourceText) {
  Input in = decode({}, sample_item());
  TokenStream out{TokenTree::ident("let"),
                  TokenTree::ident("x"),
                  TokenTree::punct('='),
                  TokenTree::punct(':', Spacing::Joint),
                  TokenTree::punct(':', Spacing::Alone),
                  TokenTree::ident("a"),
                  TokenTree::punct(';'),
                  in.item[0],
                  TokenTree::punct('#', Spacing::Joint)};
  DecodedOutput d = round_trip(out, in);
  ASSERT_EQ(d.sources.size(), 1u);
  EXPECT_EQ(d.sources[0], "let x = :: a ;");
  EXPECT_EQ(d.refs, (std::vector<uint32_t>{0}));
  // The trailing joint `#` stays a token of its own: glued to text it would change meaning.
  ASSERT_EQ(d.stream.size(), 3u);
  EXPECT_TRUE(d.stream[2].is_punct('#'));
  EXPECT_EQ(d.stream[2].spacing(), Spacing::Joint);
}

// Runs are found at every level: a new group that cannot go as text (it holds a reference, or
// `$crate`, or is invisible) is rebuilt and the runs inside it and after it are found in turn,
// while a group that can is part of the run around it.
TEST(WireOutput, RunsAreFoundInsideAndAfterGroupsThatCannotBeText) {
  Input in = decode({}, sample_item());
  auto words = [](std::initializer_list<const char*> names) {
    TokenStream s;
    for (const char* n : names) s.push(TokenTree::ident(n));
    return s;
  };
  auto group = [](Delimiter d, TokenStream s) { return TokenTree::group(d, std::move(s)); };
  TokenStream crate_group = words({"$crate"});
  crate_group.append(words({"h0", "h1", "h2", "h3"}));
  TokenStream with_ref = words({"g0", "g1", "g2", "g3"});
  with_ref.push(group(Delimiter::Brace, crate_group));
  with_ref.append(words({"k0"}));
  with_ref.push(group(Delimiter::Bracket, words({"r"})));
  with_ref.append(words({"k1", "k2"}));
  with_ref.push(in.item[0]);
  TokenStream out = words({"f0"});
  out.push(group(Delimiter::Parenthesis, words({"p", "q"})));
  out.append(words({"f1"}));
  out.push(group(Delimiter::Parenthesis, with_ref));
  out.append(words({"m0", "m1", "m2", "m3"}));
  out.push(group(Delimiter::None, words({"n0", "n1", "n2", "n3"})));
  out.append(words({"z0", "z1", "z2", "z3"}));
  DecodedOutput d = round_trip(out, in);
  EXPECT_EQ(d.sources,
            (std::vector<std::string>{"f0 (p q) f1", "g0 g1 g2 g3", "h0 h1 h2 h3", "k0 [r] k1 k2",
                                      "m0 m1 m2 m3", "n0 n1 n2 n3", "z0 z1 z2 z3"}));
  EXPECT_EQ(d.refs, (std::vector<uint32_t>{0}));
}

// Engine-made tokens of every kind the compiler hands in travel back as they are, on their
// spans: the rebuild path, not references.
TEST(WireOutput, EveryKindOfTokenCanBeRebuilt) {
  Input in = decode({}, sample_item());
  Span at = in.item[1].span();
  const char* idents[] = {"$crate", "r#type", "r#f", "self", "Self", "crate", "super", "_", "über"};
  const char* literals[] = {
      "1",        "0x1F_u8",     "1.5e-3f64",    "2.",
      "-7",       "'c'",         "'\\u{1F600}'", "b'\\x80'",
      "\"a\\n\"", "r#\"q\"#\"#", "b\"\\xff\"",   "br\"y\"",
      "c\"z\"",   "cr##\"w\"##", "\"x\"suffix",  "\"  quote \\\" and \\\\ \""};
  TokenStream out;
  for (const char* text : idents) out.push(TokenTree::ident(text, at));
  for (const char* text : literals) out.push(TokenTree::literal(text, at));
  // A lifetime, and a doc comment as the compiler hands it over.
  out.push(TokenTree::punct('\'', Spacing::Joint, at));
  out.push(TokenTree::ident("a", at));
  out.push(TokenTree::punct('#', Spacing::Alone, at));
  out.push(TokenTree::group(
      Delimiter::Bracket,
      TokenStream{TokenTree::ident("doc", at), TokenTree::punct('=', {}, at),
                  TokenTree::literal("\" \\\"" + std::string(300, '#') + "\"", at)},
      at));
  // One token longer than twice the encoder's first buffer.
  out.push(TokenTree::literal("\"" + std::string(10000, 'x') + "\"", at));
  for (bool runs : {false, true}) {
    DecodedOutput d = round_trip(out, in, EncodeOptions{runs, 0});
    EXPECT_EQ(d.stream, out);
    EXPECT_TRUE(d.sources.empty());  // nothing here is on the call site
    for (const TokenTree& t : d.stream) EXPECT_EQ(t.span(), at);
  }
  // On the call site, `$crate` still travels on its own: as text it would lex as `$ crate`.
  TokenStream path{
      TokenTree::ident("let"), TokenTree::ident("$crate"), TokenTree::punct(':', Spacing::Joint),
      TokenTree::punct(':'),   TokenTree::ident("f"),      TokenTree::punct(';')};
  DecodedOutput d = round_trip(path, in, EncodeOptions{true, 1});
  ASSERT_EQ(d.sources, (std::vector<std::string>{"let", ":: f ;"}));
  EXPECT_TRUE(d.stream[1].is_ident("$crate"));
}

TEST(WireOutput, InvalidIdentifiersAreRefusedWithAMessage) {
  for (const char* text : {"", "1a", "a-b", "r#self", "r#crate", "r#_", "r#", "r#$crate", "$x"}) {
    ErrorOr<std::vector<uint8_t>> bytes =
        encode_output(TokenStream{TokenTree::ident(text)}, EncodeOptions{false, 0});
    EXPECT_FALSE(bytes.ok()) << text;
  }
  for (const char* text : {"a", "_x", "r#type", "über", "x1"}) EXPECT_TRUE(valid_ident_text(text));
  // Whether a text is an identifier is settled when its token is made: a text block freed by
  // a valid identifier and reused for an invalid one (or the other way round) must not keep
  // the old answer, alone or inside a run of source text.
  for (int round = 0; round < 3; ++round) {
    { TokenTree valid = TokenTree::ident("kept"); }
    TokenStream bad{TokenTree::ident("a b")};
    EXPECT_FALSE(encode_output(bad, EncodeOptions{false, 0}).ok());
    TokenStream run{TokenTree::ident("a"), TokenTree::ident("b"), TokenTree::ident("c d"),
                    TokenTree::ident("e"), TokenTree::ident("f")};
    EXPECT_FALSE(encode_output(run).ok());
    { TokenTree invalid = TokenTree::ident("1x"); }
    EXPECT_TRUE(encode_output(TokenStream{TokenTree::ident("x1")}, EncodeOptions{false, 0}).ok());
  }
  // Punctuation the compiler would refuse, alone or inside a run of source text.
  for (char c : {'\0', 'a', '(', '"'}) {
    TokenStream run{TokenTree::ident("a"), TokenTree::punct(c), TokenTree::ident("b"),
                    TokenTree::ident("c"), TokenTree::ident("d")};
    EXPECT_FALSE(encode_output(TokenStream{TokenTree::punct(c)}, EncodeOptions{false, 0}).ok());
    EXPECT_FALSE(encode_output(run).ok());
  }
}

TEST(CompileError, RendersPathOnStartAndBracesOnEnd) {
  Span start{7, 0, 0}, end{13, 0, 0};
  TokenStream t = to_compile_error(Diagnostic("bad \"thing\"\n", start, end));
  ASSERT_EQ(t.size(), 8u);
  const char* texts[] = {":", ":", "core", ":", ":", "compile_error", "!"};
  Spacing spacing[] = {Spacing::Joint, Spacing::Alone, Spacing::Alone, Spacing::Joint,
                       Spacing::Alone, Spacing::Alone, Spacing::Alone};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(t[i].text(), texts[i]) << i;
    EXPECT_EQ(t[i].span(), start) << i;
    if (t[i].is_punct()) {
      EXPECT_EQ(t[i].spacing(), spacing[i]) << i;
    }
  }
  EXPECT_TRUE(t[7].is_group(Delimiter::Brace));
  EXPECT_EQ(t[7].span(), end);
  ASSERT_EQ(t[7].stream().size(), 1u);
  EXPECT_EQ(t[7].stream()[0].text(), "\"bad \\\"thing\\\"\\n\"");
  EXPECT_EQ(t[7].stream()[0].span(), end);
  EXPECT_EQ(t.to_string(), ":: core :: compile_error ! {\"bad \\\"thing\\\"\\n\"}");
}

TEST(Tokens, CopiesShareGroupContentsAndSpanChangesDropTheOrigin) {
  TokenTree g = TokenTree::group(Delimiter::Brace, TokenStream{TokenTree::ident("a")});
  g.set_origin(4);
  TokenTree copy = g;
  EXPECT_EQ(&copy.stream(), &g.stream());
  EXPECT_EQ(copy.origin(), 4u);
  copy.set_span(g.span());
  EXPECT_EQ(copy.origin(), 4u);
  copy.set_span(Span{9, 0, 0});
  EXPECT_EQ(copy.origin(), kNoOrigin);
  TokenTree deep = g.with_span(Span{9, 0, 0});
  EXPECT_EQ(deep.stream()[0].span().id, 9u);
  EXPECT_EQ(g.stream()[0].span().id, 0u);
  EXPECT_TRUE(TokenTree::ident("r#x").is_raw());
  EXPECT_FALSE(TokenTree::ident("r#").is_raw());
}

}  // namespace
}  // namespace qv::wire
