/*
 * Drives the exported C functions the way a caller does: records and text go in, a status and a
 * byte buffer come out, and the buffer is released after copying. One test decodes an answer to
 * see which received trees it refers to; the other sends input that cannot be decoded and expects
 * status 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/wire.h"

extern "C" int32_t quorvel_expand(const qv::wire::Record* records, size_t count, const char* text,
                                  size_t text_len, uint8_t** out, size_t* out_len) noexcept;
extern "C" void quorvel_free(uint8_t* p) noexcept;

namespace qv {
namespace {

struct Answer {
  int32_t status;
  std::vector<uint8_t> bytes;
};

// The bytes are copied before `quorvel_free` ends the buffer's life. `out` may still be null,
// which `free` accepts.
Answer call(const wire::EncodedInput& input) {
  uint8_t* out = nullptr;
  size_t len = 0;
  int32_t status = quorvel_expand(input.records.data(), input.records.size(), input.text.data(),
                                  input.text.size(), &out, &len);
  Answer a{status, out ? std::vector<uint8_t>(out, out + len) : std::vector<uint8_t>{}};
  quorvel_free(out);
  return a;
}

TEST(Ffi, UserTokensGoBackAsReferencesToTheTreesReceived) {
  TokenStream item{TokenTree::ident("fn"), TokenTree::ident("f"),
                   TokenTree::group(Delimiter::Parenthesis, {}),
                   TokenTree::group(Delimiter::Brace, {})};
  TokenStream attr;
  Answer a = call(wire::encode_input(attr, item));
  ASSERT_EQ(a.status, 0);
  // References in the answer are indices into this list, so it must be built from the same `attr`
  // and `item` that were encoded.
  std::vector<TokenTree> inputs = wire::flatten_inputs(attr, item);
  ErrorOr<wire::DecodedOutput> out = wire::decode_output(a.bytes.data(), a.bytes.size(), inputs);
  ASSERT_TRUE(out.ok());
  // `fn`, `f` and the parentheses are trees 0 to 2: re-emitted as themselves.
  for (uint32_t origin : {0u, 1u, 2u})
    EXPECT_NE(std::find(out->refs.begin(), out->refs.end(), origin), out->refs.end()) << origin;
}

TEST(Ffi, AMalformedBufferIsReportedNotCrashedOn) {
  wire::EncodedInput garbage;
  garbage.records.push_back(wire::Record{wire::kGroup, 9, 9, 0, 9, 9});
  Answer a = call(garbage);
  EXPECT_EQ(a.status, 1);
  std::string message(a.bytes.begin(), a.bytes.end());
  EXPECT_NE(message.find("malformed"), std::string::npos) << message;
  // No records at all is an error as well, not an empty item.
  EXPECT_EQ(call({}).status, 1);
}

}  // namespace
}  // namespace qv
