#include "lib/driver.h"

namespace qv {

TokenStream instrument(const TokenStream& /*attr*/, const TokenStream& item) {
  // The expansion proper arrives with the argument and code-generation work; until then the
  // item makes the full round trip through the engine and comes back as it was.
  return item;
}

}  // namespace qv
