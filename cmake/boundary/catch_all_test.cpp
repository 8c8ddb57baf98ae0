// Whatever goes wrong inside the engine, the compiler gets one compile error and the item as
// it was written, never a crash: the entry point under a driver that fails on purpose and
// under an allocator that fails at every allocation in turn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/wire.h"
#include "lib/driver.h"
#include "lib/ffi.h"
#include "lib/text_body.h"
#include "syntax/lexer.h"

namespace {

enum class Failure { None, Throw, BadAlloc, ThrowInt, BadToken };
Failure g_failure = Failure::None;

// Counts allocations down while armed; the one that reaches zero fails.
bool g_armed = false;
long g_countdown = 0;

}  // namespace

void* operator new(size_t n) {
  if (g_armed && --g_countdown == 0) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

namespace qv {

// The stand-in driver: hands the item back, or fails as the test asks.
TokenStream instrument(const TokenStream& /*attr*/, const TokenStream& item) {
  switch (g_failure) {
    case Failure::None:
      break;
    case Failure::Throw:
      throw std::runtime_error("boom");
    case Failure::BadAlloc:
      throw std::bad_alloc();
    case Failure::ThrowInt:
      throw 7;
    case Failure::BadToken: {
      TokenStream out = item;
      out.push(TokenTree::ident("not an identifier"));
      return out;
    }
  }
  TokenStream out = item;
  out.push(TokenTree::punct(';'));  // a new token too, so that encoding has work to do
  return out;
}

// The entry's first try, with the body as text, fails the same way, and a token the compiler
// cannot take is refused as the real path refuses it.
std::optional<std::vector<uint8_t>> expand_text_body(wire::Input& in, wire::EncodeOptions options) {
  ErrorOr<std::vector<uint8_t>> bytes = wire::encode_output(instrument(in.attr, in.item), options);
  if (!bytes) return std::nullopt;
  return std::move(bytes).value();
}

namespace {

TokenStream sample_item() {
  TokenStream body{TokenTree::ident("x"), TokenTree::punct('+'), TokenTree::literal("1")};
  return TokenStream{TokenTree::ident("fn"), TokenTree::ident("f"),
                     TokenTree::group(Delimiter::Parenthesis,
                                      TokenStream{TokenTree::ident("x"), TokenTree::punct(':'),
                                                  TokenTree::ident("u8")}),
                     TokenTree::group(Delimiter::Brace, body)};
}

// Source runs lexed as the compiler lexes them.
TokenStream lex_run(const std::string& text) {
  LexOptions options;
  options.origins = false;
  options.span = Span::call_site();
  ErrorOr<TokenStream> t = lex(text, options);
  EXPECT_TRUE(t.ok()) << text;
  return t.ok() ? *t : TokenStream{};
}

struct Answer {
  int32_t status;
  std::vector<uint8_t> bytes;
};

Answer call(const wire::EncodedInput& input) {
  uint8_t* out = nullptr;
  size_t len = 0;
  int32_t status = quorvel_expand(input.records.data(), input.records.size(), input.text.data(),
                                  input.text.size(), &out, &len);
  g_armed = false;
  Answer a{status, out ? std::vector<uint8_t>(out, out + len) : std::vector<uint8_t>{}};
  quorvel_free(out);
  return a;
}

// The message of a leading `::core::compile_error! { "..." }`, and what follows it.
struct Parsed {
  std::string message;
  TokenStream rest;
};

Parsed split_error(const TokenStream& out) {
  Parsed p;
  if (out.size() < 8 || !out[5].is_ident("compile_error") || !out[7].is_group(Delimiter::Brace))
    return p;
  p.message = out[7].stream()[0].text();
  for (size_t i = 8; i < out.size(); ++i) p.rest.push(out[i]);
  return p;
}

class CatchAll : public ::testing::Test {
 protected:
  void TearDown() override {
    g_failure = Failure::None;
    g_armed = false;
  }
  const TokenStream attr{TokenTree::ident("ret")};
  const TokenStream item = sample_item();
  const wire::EncodedInput input = wire::encode_input(attr, item);
  const wire::EncodedInput text_input = wire::encode_input_text_body(attr, item);
  const std::vector<TokenTree> inputs = wire::flatten_inputs(attr, item);
};

TEST_F(CatchAll, EveryFailureOfTheDriverIsOneErrorAndTheItemUnchanged) {
  struct Case {
    Failure failure;
    const char* message;
  } cases[] = {
      {Failure::Throw, "\"internal error in #[instrument]: boom\""},
      {Failure::BadAlloc, "\"internal error in #[instrument]: std::bad_alloc\""},
      {Failure::ThrowInt, "\"internal error in #[instrument]: unknown failure\""},
      {Failure::BadToken,
       "\"internal error in #[instrument]: not an identifier: `not an identifier`\""},
  };
  for (const Case& c : cases) {
    g_failure = c.failure;
    Answer a = call(input);
    ASSERT_EQ(a.status, wire::kAnswered) << c.message;
    ErrorOr<wire::DecodedOutput> out =
        wire::decode_output(a.bytes.data(), a.bytes.size(), inputs, lex_run);
    ASSERT_TRUE(out.ok()) << out.error().message;
    Parsed p = split_error(out->stream);
    EXPECT_EQ(p.message, c.message);
    EXPECT_EQ(p.rest, item);
    // The item goes back as the very trees received.
    EXPECT_EQ(out->refs, (std::vector<uint32_t>{1, 2, 3, 7}));
  }
}

// With the body as text, a failing driver or a token the compiler cannot take asks for the
// trees (kNeedsTrees, nothing handed out); the full walk then gives the one error.
TEST_F(CatchAll, AFailureWithTheBodyAsTextAsksForTheTreesWhichGiveTheError) {
  for (Failure f : {Failure::Throw, Failure::BadAlloc, Failure::ThrowInt, Failure::BadToken}) {
    g_failure = f;
    Answer text = call(text_input);
    EXPECT_EQ(text.status, wire::kNeedsTrees);
    EXPECT_TRUE(text.bytes.empty());
    Answer trees = call(input);
    ASSERT_EQ(trees.status, wire::kAnswered);
    ErrorOr<wire::DecodedOutput> out =
        wire::decode_output(trees.bytes.data(), trees.bytes.size(), inputs, lex_run);
    ASSERT_TRUE(out.ok()) << out.error().message;
    Parsed p = split_error(out->stream);
    EXPECT_EQ(p.message.rfind("\"internal error in #[instrument]: ", 0), 0u) << p.message;
    EXPECT_EQ(p.rest, item);
  }
}

// Every allocation of an expansion with the body as text fails in turn: the answer is then
// the trees' own, or a request for them, never a failure status or a crash.
TEST_F(CatchAll, AnAllocationFailureWithTheBodyAsTextAsksForTheTrees) {
  const Answer expected = call(input);
  ASSERT_EQ(expected.status, wire::kAnswered);
  int answered = 0, asked = 0;
  for (long n = 1;; ++n) {
    g_countdown = n;
    g_armed = true;
    Answer a = call(text_input);
    bool reached = g_countdown > 0;
    ASSERT_NE(a.status, wire::kFailed) << "allocation " << n;
    if (a.status == wire::kAnswered) {
      EXPECT_EQ(a.bytes, expected.bytes) << "allocation " << n;
      ++answered;
    } else {
      EXPECT_TRUE(a.bytes.empty()) << "allocation " << n;
      ++asked;
    }
    if (reached) break;
  }
  EXPECT_EQ(answered, 1);  // only the run in which no allocation failed
  EXPECT_GT(asked, 0);
}

// Every allocation of an expansion fails in turn. Each time the answer is the expansion, one
// internal error with the item, or a failure status the bridge reports itself; ASan checks
// that nothing leaks or is freed twice on the way out.
TEST_F(CatchAll, AnAllocationFailureAnywhereIsReportedNotCrashedOn) {
  int normal = 0, errors = 0, failures = 0;
  for (long n = 1;; ++n) {
    g_countdown = n;
    g_armed = true;
    Answer a = call(input);
    bool reached = g_countdown > 0;  // the expansion ended before allocation n
    if (a.status != wire::kAnswered) {
      ++failures;  // the bridge turns this into a compile error and the item itself
      continue;
    }
    ErrorOr<wire::DecodedOutput> out =
        wire::decode_output(a.bytes.data(), a.bytes.size(), inputs, lex_run);
    ASSERT_TRUE(out.ok()) << "allocation " << n << ": " << out.error().message;
    Parsed p = split_error(out->stream);
    if (p.message.empty()) {
      TokenStream expected = item;
      expected.push(TokenTree::punct(';'));
      EXPECT_EQ(out->stream, expected) << "allocation " << n;
      ++normal;
    } else {
      EXPECT_EQ(p.message.rfind("\"internal error in #[instrument]: ", 0), 0u) << p.message;
      EXPECT_EQ(p.rest, item) << "allocation " << n;
      ++errors;
    }
    if (reached) break;
  }
  EXPECT_EQ(normal, 1);  // only the run in which no allocation failed
  EXPECT_GT(errors, 0);
  EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace qv
