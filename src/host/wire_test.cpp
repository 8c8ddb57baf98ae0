#include "host/wire.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(params.open_span().id, Span::of_tree(5).id + 1);
  EXPECT_EQ(params.close_span().id, Span::of_tree(5).id + 2);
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
  // Deep nesting is refused, not recursed into without end.
  EncodedInput deep;
  deep.records.push_back(Record{kStream, 0, 0, 0, 0, 0});
  deep.records.push_back(Record{kStream, 0, 0, 0, 1, 0});
  for (int i = 0; i < 5000; ++i) deep.records.push_back(Record{kGroup, 0, 0, 0, 1, 0});
  deep.records.back().x = 0;
  ErrorOr<Input> in = decode_input(deep.records.data(), deep.records.size(), deep.text);
  ASSERT_FALSE(in.ok());
  EXPECT_EQ(in.error().message, "malformed token buffer: groups nested too deeply");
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

TEST(WireOutput, InvalidIdentifiersAreRefusedWithAMessage) {
  for (const char* text : {"", "1a", "a-b", "r#self", "r#crate", "r#_", "r#"}) {
    ErrorOr<std::vector<uint8_t>> bytes =
        encode_output(TokenStream{TokenTree::ident(text)}, EncodeOptions{false, 0});
    EXPECT_FALSE(bytes.ok()) << text;
  }
  for (const char* text : {"a", "_x", "r#type", "über", "x1"}) EXPECT_TRUE(valid_ident(text));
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
  EXPECT_EQ(TokenTree::ident("r#x").unraw(), "x");
  EXPECT_FALSE(TokenTree::ident("r#").is_raw());
}

}  // namespace
}  // namespace qv::wire
