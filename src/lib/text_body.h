// The text-body path: the entry's first try at a function whose body crossed as text.
//
// A function's body is most of its tokens, and most expansions only wrap it. So the bridge
// (host/bridge.rs) first sends the body's group as one kText record, the compiler's printing of
// its contents (host/wire.h), and decode_input leaves that group empty in the item. Here the
// expansion is answered without reading the body when the precise reading could only give the
// tolerant reading's answer; otherwise the text is lexed, its trees numbered as if they had
// crossed, and the answer is given only when both readings agree. The answer is encoded with
// EncodeOptions::text_trees_from, which refuses any answer that would name a tree or span
// inside the body, trees the compiler never handed over. Whenever no answer is given, the
// entry returns wire::kNeedsTrees and the bridge sends the item again with every tree walked.
//
// `QUORVEL_CHECK_TEXT_BODY=1` in the compiler's environment makes the bridge expand every text
// body from its trees too and fail unless both answers are the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/wire.h"

namespace qv {

// The encoded answer for `in`, whose body came as text (`in.text_group`), or nullopt when the
// trees are needed: the body does not lex or parse from its printing, the answer might not be
// the one its trees give, or it would name a tree or span inside the body (a body that is
// rewritten, not only wrapped). Consumes `in.item`. It may throw: the entry then asks for the
// trees too, and the full walk reports the failure as it would have without this first try.
std::optional<std::vector<uint8_t>> expand_text_body(wire::Input& in, wire::EncodeOptions options);

}  // namespace qv
