// The one entry point the Rust bridge calls (lib/ffi.h). Nothing thrown inside the engine
// crosses it: an internal failure becomes a compile error followed by the item as it was.
#include "lib/ffi.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "host/diagnostic.h"
#include "lib/driver.h"
#include "lib/text_body.h"
#include "syntax/node.h"

namespace {

// Hands `bytes` to the caller in memory that `quorvel_free` releases.
bool give(const std::vector<uint8_t>& bytes, uint8_t** out, size_t* out_len) {
  void* p = std::malloc(bytes.empty() ? 1 : bytes.size());
  if (!p) return false;
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  *out = static_cast<uint8_t*>(p);
  *out_len = bytes.size();
  return true;
}

// After a failure, which may be memory running out, the blocks and nodes this thread keeps
// for reuse are freed: the next expansion makes its own again.
void give_back_kept_memory() noexcept {
  qv::TokenTree::give_back_kept();
  qv::syntax::give_back_kept_nodes();
}

qv::TokenStream internal_error(const std::string& what, const qv::TokenStream& item) {
  qv::TokenStream out = qv::to_compile_error(
      qv::Diagnostic("internal error in #[instrument]: " + what, qv::Span::call_site()));
  out.append(item);
  return out;
}

}  // namespace

extern "C" {

// With the body as text (lib/text_body.h), every failure of the engine asks for the trees: the
// full walk then reports it as it would have without that first try. Only a malformed buffer
// fails either way.
int32_t quorvel_expand(const qv::wire::Record* records, size_t count, const char* text,
                       size_t text_len, uint8_t** out, size_t* out_len) noexcept {
  *out = nullptr;
  *out_len = 0;
  const bool text_body = count > 0 && records[count - 1].tag == qv::wire::kText;
  std::string failure;
  try {
    qv::ErrorOr<qv::wire::Input> in =
        qv::wire::decode_input(records, count, std::string_view(text, text_len));
    if (!in) {
      failure = in.error().message;
    } else if (in->text_group) {
      std::optional<std::vector<uint8_t>> bytes =
          qv::expand_text_body(*in, qv::wire::EncodeOptions{});
      return bytes && give(*bytes, out, out_len) ? qv::wire::kAnswered : qv::wire::kNeedsTrees;
    } else {
      qv::TokenStream result;
      try {
        result = qv::instrument(in->attr, in->item);
      } catch (const std::exception& e) {
        give_back_kept_memory();
        result = internal_error(e.what(), in->item);
      } catch (...) {
        give_back_kept_memory();
        result = internal_error("unknown failure", in->item);
      }
      auto bytes = qv::wire::encode_output(result);
      if (!bytes) {
        bytes = qv::wire::encode_output(internal_error(bytes.error().message, in->item));
      }
      if (bytes && give(*bytes, out, out_len)) return qv::wire::kAnswered;
      failure = bytes ? "out of memory" : bytes.error().message;
    }
  } catch (const std::exception& e) {
    give_back_kept_memory();
    if (text_body) return qv::wire::kNeedsTrees;
    failure = e.what();
  } catch (...) {
    give_back_kept_memory();
    if (text_body) return qv::wire::kNeedsTrees;
    failure = "unknown failure";
  }
  try {
    std::vector<uint8_t> msg(failure.begin(), failure.end());
    give(msg, out, out_len);
  } catch (...) {
  }
  return qv::wire::kFailed;
}

void quorvel_free(uint8_t* p) noexcept {
  std::free(p);
}

}  // extern "C"
