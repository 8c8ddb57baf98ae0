// The engine's entry, as the Rust bridge (host/bridge.rs) calls it, declared once for the entry
// itself and every C++ caller (tests, fuzz targets, benchmarks, tools). Nothing thrown inside
// the engine crosses it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/wire.h"

extern "C" {

// One expansion. The input is `count` records and the text they point into (host/wire.h); the
// answer goes to `*out` and `*out_len`, in memory that `quorvel_free` releases (`*out` may be
// null when there is none). Returns a qv::wire::Status: kAnswered, kFailed (the answer is a
// message) or kNeedsTrees (the body came as text and the bridge must send every tree).
int32_t quorvel_expand(const qv::wire::Record* records, size_t count, const char* text,
                       size_t text_len, uint8_t** out, size_t* out_len) noexcept;

// Releases an answer of `quorvel_expand`; null is allowed.
void quorvel_free(uint8_t* p) noexcept;

}  // extern "C"
