// Placeholders for productions not written yet, so that the engine links while the
// grammar grows. Each is removed when its production lands.
#include "syntax/parser.h"

namespace qv::syntax {}  // namespace qv::syntax
