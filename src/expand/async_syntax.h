// Where the async-trait detector and generator find the parts of a parsed function.
#pragma once

#include <vector>

#include "syntax/node.h"

namespace qv::expand {

// The elements inside a function's body braces (inner attributes, then statements), or nullptr
// for a function without a body.
inline const std::vector<syntax::Element>* body_elements(const syntax::Node& item_fn) {
  const syntax::Node* block = item_fn.child(syntax::NodeKind::Block);
  const syntax::Element* braces = block ? block->group() : nullptr;
  return braces ? &braces->children : nullptr;
}

}  // namespace qv::expand
