// Rewrites identifiers and top-level types of an expression: how custom field values are
// adapted to an inner function whose `self` is called `_self`.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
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

 private:
  // The pairs by the text of `from`, in order: a long list (one pair per parameter) is looked
  // up, not scanned, for each identifier. Built on first use, for the pairs as they are then;
  // a copy starts without one (its views would point into the original's pairs).
  struct Index {
    std::unordered_map<std::string_view, std::vector<size_t>> by_text;
    size_t indexed = 0;
    Index() = default;
    Index(const Index&) {}
    Index& operator=(const Index&) {
      by_text.clear();
      indexed = 0;
      return *this;
    }
  };
  Index index_;
};

// The segments' identifiers joined by `::`; a leading `::` and generic arguments left out.
std::string path_to_string(const syntax::Node& path);

}  // namespace qv::expand
