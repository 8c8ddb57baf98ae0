// The one entry point the Rust bridge calls. Nothing thrown inside the engine crosses it: an
// internal failure becomes a compile error followed by the item as it was.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "host/diagnostic.h"
#include "host/wire.h"
#include "lib/driver.h"
#include "syntax/node.h"

namespace {

// Whether runs of new call-site tokens go to the compiler as text (one lexer call) rather
// than one token at a time; bench/bridge measures both (build with -DQUORVEL_NO_SOURCE_RUNS).
#ifdef QUORVEL_NO_SOURCE_RUNS
constexpr bool kSourceRuns = false;
#else
constexpr bool kSourceRuns = true;
#endif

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

// The expansion of an item whose body came as text, or nothing when it needs the real trees:
// the body does not lex or parse from its printing, the answer might not be the trees' (see
// instrument_from_text), or it would name a tree or span inside the body (a body that is
// rewritten, not only wrapped). Any failure here, an exception or memory running out, also
// asks for the trees: the full walk then reports it as it would have without this first try.
std::optional<std::vector<uint8_t>> expand_text_body(qv::wire::Input& in) noexcept {
  try {
    const qv::wire::TextGroup& body = *in.text_group;
    std::optional<qv::TokenStream> result =
        qv::instrument_from_text(in.attr, std::move(in.item), body);
    if (!result) return std::nullopt;
    qv::wire::EncodeOptions options;
    options.source_runs = kSourceRuns;
    options.text_trees_from = body.origin + 1;
    auto bytes = qv::wire::encode_output(*result, options);
    if (!bytes) return std::nullopt;
    return std::move(bytes).value();
  } catch (...) {
    give_back_kept_memory();
    return std::nullopt;
  }
}

}  // namespace

extern "C" {

// Status: 0 = `*out` holds the answer; 1 = the engine failed and `*out` holds a UTF-8
// message (or nothing, when even that could not be made): the bridge reports it itself;
// 2 = the item's body came as text and the expansion needs its trees, or failed: the bridge
// calls again with every tree walked (`*out` is empty). With a body as text, 1 means only that
// the buffer is malformed.
// The input is `count` records and the text they point into (see host/wire.h).
int32_t quorvel_expand(const qv::wire::Record* records, size_t count, const char* text,
                       size_t text_len, uint8_t** out, size_t* out_len) noexcept {
  *out = nullptr;
  *out_len = 0;
  // With the body as text, a failure of the engine asks for the trees: the full walk reports it.
  const bool text_body = count > 0 && records[count - 1].tag == qv::wire::kText;
  std::string failure;
  try {
    qv::ErrorOr<qv::wire::Input> in =
        qv::wire::decode_input(records, count, std::string_view(text, text_len));
    if (!in) {
      failure = in.error().message;
    } else if (in->text_group) {
      std::optional<std::vector<uint8_t>> bytes = expand_text_body(*in);
      return bytes && give(*bytes, out, out_len) ? 0 : 2;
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
      qv::wire::EncodeOptions options;
      options.source_runs = kSourceRuns;
      auto bytes = qv::wire::encode_output(result, options);
      if (!bytes) {
        bytes = qv::wire::encode_output(internal_error(bytes.error().message, in->item));
      }
      if (bytes && give(*bytes, out, out_len)) return 0;
      failure = bytes ? "out of memory" : bytes.error().message;
    }
  } catch (const std::exception& e) {
    give_back_kept_memory();
    if (text_body) return 2;
    failure = e.what();
  } catch (...) {
    give_back_kept_memory();
    if (text_body) return 2;
    failure = "unknown failure";
  }
  try {
    std::vector<uint8_t> msg(failure.begin(), failure.end());
    give(msg, out, out_len);
  } catch (...) {
  }
  return 1;
}

void quorvel_free(uint8_t* p) noexcept {
  std::free(p);
}

}  // extern "C"
