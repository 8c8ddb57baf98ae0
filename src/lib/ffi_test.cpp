// The entry as the bridge calls it (lib/ffi.h): what it hands back, and a malformed buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entry_call.h"
#include "host/wire.h"

namespace qv {
namespace {

using entry::call;

TEST(Ffi, UserTokensGoBackAsReferencesToTheTreesReceived) {
  TokenStream item{TokenTree::ident("fn"), TokenTree::ident("f"),
                   TokenTree::group(Delimiter::Parenthesis, {}),
                   TokenTree::group(Delimiter::Brace, {})};
  TokenStream attr;
  entry::Call a = call(wire::encode_input(attr, item));
  ASSERT_EQ(a.status, wire::kAnswered);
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
  entry::Call a = call(garbage);
  EXPECT_EQ(a.status, wire::kFailed);
  std::string message(a.bytes.begin(), a.bytes.end());
  EXPECT_NE(message.find("malformed"), std::string::npos) << message;
  EXPECT_EQ(call({}).status, wire::kFailed);
}

}  // namespace
}  // namespace qv
