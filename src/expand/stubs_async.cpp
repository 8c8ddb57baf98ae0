// Placeholder for the async-trait detector and generator; removed when they are written.
#include <stdexcept>
#include <string>

#include "expand/async_info.h"

namespace qv::expand {

[[noreturn]] static void todo(const char* what) {
  throw std::logic_error(std::string(what) + ": not built yet");
}

std::optional<AsyncInfo> AsyncInfo::from_fn(const syntax::Node&) {
  return std::nullopt;
}
TokenStream AsyncInfo::gen_async(AsyncInfo, attr::InstrumentArgs, std::string_view) {
  todo("gen_async");
}

}  // namespace qv::expand
