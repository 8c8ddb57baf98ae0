// One expansion through the entry both ways the bridge can send it: every tree walked, and
// with the body as text (see host/wire.h, kText). Whenever the text answers, its answer must be
// the very bytes the trees give; otherwise it must ask for the trees (kNeedsTrees), never fail.
//
// Header-only, so that the fuzz targets, which link the engine alone, can use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/tokens.h"
#include "host/wire.h"
#include "lib/ffi.h"

namespace qv::entry {

struct Call {
  int32_t status = -1;
  std::vector<uint8_t> bytes;
};

inline Call call(const wire::EncodedInput& in) {
  uint8_t* out = nullptr;
  size_t len = 0;
  Call c;
  c.status = quorvel_expand(in.records.data(), in.records.size(), in.text.data(), in.text.size(),
                            &out, &len);
  if (out) c.bytes.assign(out, out + len);
  quorvel_free(out);
  return c;
}

enum class Verdict {
  Same,        // the text answered, with the trees' bytes
  NeedsTrees,  // the text asked for the trees (kNeedsTrees, nothing handed out)
  NoText,      // the item's last tree is no brace group: nothing went as text
  Differs,     // the text answered something else
  BadStatus,   // the text failed (kFailed), or asked for trees but handed out bytes
};

struct Comparison {
  Verdict verdict = Verdict::Same;
  Call trees;
  Call text;
};

inline bool has_text_body(const TokenStream& item) {
  return !item.empty() && item[item.size() - 1].is_group(Delimiter::Brace);
}

inline Comparison compare(const TokenStream& attr, const TokenStream& item,
                          const wire::PrintFn& print = nullptr) {
  Comparison c;
  c.trees = call(wire::encode_input(attr, item));
  if (!has_text_body(item)) {
    c.verdict = Verdict::NoText;
    return c;
  }
  c.text = call(wire::encode_input_text_body(attr, item, print));
  if (c.text.status == wire::kAnswered) {
    c.verdict = c.trees.status == wire::kAnswered && c.text.bytes == c.trees.bytes
                    ? Verdict::Same
                    : Verdict::Differs;
  } else if (c.text.status == wire::kNeedsTrees && c.text.bytes.empty()) {
    c.verdict = Verdict::NeedsTrees;
  } else {
    c.verdict = Verdict::BadStatus;
  }
  return c;
}

inline const char* verdict_name(Verdict v) {
  switch (v) {
    case Verdict::Same:
      return "same";
    case Verdict::NeedsTrees:
      return "needs trees";
    case Verdict::NoText:
      return "no text body";
    case Verdict::Differs:
      return "differs";
    case Verdict::BadStatus:
      return "bad status";
  }
  return "?";
}

}  // namespace qv::entry
