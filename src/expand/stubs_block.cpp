// Placeholder for the span and body generators; removed when they are written.
#include <stdexcept>
#include <string>

#include "expand/gen_block.h"
#include "expand/renamer.h"

namespace qv::expand {

[[noreturn]] static void todo(const char* what) {
  throw std::logic_error(std::string(what) + ": not built yet");
}

// Until the span and body are built, the block comes back as it was given.
TokenStream gen_block(const TokenTree& block, const std::vector<syntax::Element>&, bool,
                      attr::InstrumentArgs, std::string_view, const syntax::Node*) {
  return TokenStream{block};
}

void IdentAndTypesRenamer::visit_ident(TokenTree&) { todo("IdentAndTypesRenamer"); }
void IdentAndTypesRenamer::visit_type(syntax::NodeBox&) { todo("IdentAndTypesRenamer"); }
std::string path_to_string(const syntax::Node&) { todo("path_to_string"); }

}  // namespace qv::expand
