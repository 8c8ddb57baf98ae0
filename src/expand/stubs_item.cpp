// Placeholder for the function model, parameter classification and re-emission; removed when they
// are written.
#include <stdexcept>
#include <string>

#include "expand/gen_function.h"
#include "expand/item_fn.h"
#include "expand/record_type.h"

namespace qv::expand {

// The message is the given name followed by ": not built yet", thrown as std::logic_error.
// [[noreturn]] is what allows the callers with a return type to have no return statement after it.
[[noreturn]] static void todo(const char* what) {
  throw std::logic_error(std::string(what) + ": not built yet");
}

ErrorOr<MaybeItemFn> MaybeItemFn::parse(const TokenStream&) {
  todo("MaybeItemFn::parse");
}
MaybeItemFn MaybeItemFn::from_item_fn(syntax::NodeBox) {
  todo("MaybeItemFn::from_item_fn");
}
// Reads members only and throws nothing of its own. The initialisers are matched by position, so a
// member added to or moved in MaybeItemFnView needs the same change here.
MaybeItemFnView MaybeItemFn::as_ref() const {
  return MaybeItemFnView{outer_attributes, inner_attributes, visibility,  signature,
                         brace_span,       brace_open,       brace_close, body_tokens};
}
const std::vector<syntax::Element>& signature_params(const syntax::Node&) {
  todo("signature_params");
}

RecordType parse_from_ty(const syntax::Node&) {
  todo("parse_from_ty");
}
std::vector<ParamName> param_names(syntax::NodeBox, RecordType) {
  todo("param_names");
}
std::vector<ParamName> walk_params(const std::vector<syntax::Element>&) {
  todo("walk_params");
}

TokenStream gen_function(const MaybeItemFnView&, attr::InstrumentArgs, std::string_view,
                         const syntax::Node*) {
  todo("gen_function");
}
// The error carries the name of the class, not of the method.
void ImplTraitEraser::visit_type(syntax::NodeBox&) {
  todo("ImplTraitEraser");
}
syntax::NodeBox erase_impl_trait(const syntax::Node&) {
  todo("erase_impl_trait");
}

}  // namespace qv::expand
