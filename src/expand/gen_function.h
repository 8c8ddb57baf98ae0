// Re-emits the annotated function: its attributes, visibility and signature as written,
// and a body holding the inner attributes, the argument warnings and the instrumented body.
#pragma once

#include <string_view>

#include "attr/args.h"
#include "expand/item_fn.h"
#include "host/tokens.h"
#include "syntax/node.h"

namespace qv::expand {

// `self_type` (a path type) is given only by the async-trait generator.
TokenStream gen_function(const MaybeItemFnView& f, attr::InstrumentArgs args, std::string_view name,
                         const syntax::Node* self_type);

// Replaces every `impl Trait` of a type by `_` (spanning the replaced type).
class ImplTraitEraser : public syntax::VisitorMut {
 public:
  void visit_type(syntax::NodeBox& n) override;
};

// A copy of `ty` with every `impl Trait` erased; `ty` is left as it was.
syntax::NodeBox erase_impl_trait(const syntax::Node& ty);

}  // namespace qv::expand
