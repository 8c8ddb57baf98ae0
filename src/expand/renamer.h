// Rewrites identifiers and top-level types of an expression: how custom field values are
// adapted to an inner function whose `self` is called `_self`.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/tokens.h"
#include "syntax/node.h"

namespace qv::expand {

class IdentAndTypesRenamer : public syntax::VisitorMut {
 public:
  // (from, to): an identifier with the text of `from` becomes a copy of `to`, span included.
  std::vector<std::pair<TokenTree, TokenTree>> identifier_pairs;
  // (text, replacement): a path type whose text is `text` becomes a copy of the replacement.
  std::vector<std::pair<std::string, syntax::NodeBox>> type_pairs;

  void visit_ident(TokenTree& ident) override;
  void visit_type(syntax::NodeBox& n) override;
};

// The segments' identifiers joined by `::`; a leading `::` and generic arguments left out.
std::string path_to_string(const syntax::Node& path);

}  // namespace qv::expand
