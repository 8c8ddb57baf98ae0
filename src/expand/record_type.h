// Which identifiers a parameter list binds, and how each one is recorded on the span: by
// value for a fixed set of primitive, string and number-wrapper types, else through the
// runtime's debug-formatting wrapper. Only the written syntax is looked at.
#pragma once

#include <vector>

#include "host/tokens.h"
#include "syntax/node.h"

namespace qv::expand {

enum class RecordType : uint8_t { Value, Debug };

// The classification of a parameter's written type.
RecordType parse_from_ty(const syntax::Node& ty);

struct ParamName {
  TokenTree ident;  // the binding's own identifier (the receiver: a new `self`)
  RecordType record_type;
  // The parameter carries `#[cfg(..)]` or `#[cfg_attr(..)]`: it may not exist once the
  // compiler has read them, and a field naming it would then be an error.
  bool conditional = false;
};

// What a pattern binds, depth first and left to right; `record_type` applies to an
// identifier bound at the top of the pattern or under reference patterns only.
std::vector<ParamName> param_names(syntax::NodeBox pattern, RecordType record_type);

// Every parameter of a list (the elements of `signature_params`), in order. A receiver
// gives a new identifier `self` spanning the receiver; an anonymous parameter gives nothing.
std::vector<ParamName> walk_params(const std::vector<syntax::Element>& params);

}  // namespace qv::expand
