// The pieces of an instrumented body that describe its span: the level, the span
// constructor (with the parameter and custom fields) and the follows-from statements.
#pragma once

#include <string_view>
#include <vector>

#include "attr/args.h"
#include "host/tokens.h"
#include "syntax/node.h"

namespace qv::expand {

struct SpanParts {
  TokenStream level;   // the span's level, for the constructor and the enablement test
  TokenStream target;  // the target, for the span and its events
  // `::quorvel::span!(...)`, or the skip error in its place; empty where `direct` serves and
  // there is no `follows_from`.
  TokenStream span;
  // Where every value only reads a place (no custom fields, no `parent`), the arguments of the
  // runtime's `enter_span` or `make_span` for the same span: `name, target, level,
  // module_path!(), file!(), line!(), "names,joined", (&values,)`. Empty otherwise.
  TokenStream direct;
  TokenStream follows_from;  // `for cause in ... { ... }`, or nothing
};

// Rewrites the custom field values of `args` in place (see IdentAndTypesRenamer).
SpanParts span_parts(const std::vector<syntax::Element>& params, attr::InstrumentArgs& args,
                     std::string_view name, const syntax::Node* self_type);

}  // namespace qv::expand
