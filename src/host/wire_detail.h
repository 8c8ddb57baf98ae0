// What the engine's side and the peer's side of the wire (wire.cpp, wire_encode.cpp,
// wire_peer.cpp) share.
#pragma once

#include <cstdint>
#include <string>

#include "host/diagnostic.h"
#include "host/tokens.h"

namespace qv::wire::detail {

inline Diagnostic malformed(const char* what) {
  return Diagnostic(std::string("malformed token buffer: ") + what, Span::call_site());
}

inline bool valid_delimiter(uint8_t d) {
  return d <= static_cast<uint8_t>(Delimiter::None);
}

}  // namespace qv::wire::detail
