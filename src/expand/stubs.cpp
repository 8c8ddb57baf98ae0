// Placeholders for the generators until they are written; each moves to its own file.
#include <stdexcept>

#include "expand/async_info.h"
#include "expand/gen_block.h"
#include "expand/gen_function.h"
#include "expand/item_fn.h"
#include "expand/record_type.h"
#include "expand/renamer.h"

namespace qv::expand {

[[noreturn]] static void todo(const char* what) {
  throw std::logic_error(std::string(what) + ": not built yet");
}

ErrorOr<MaybeItemFn> MaybeItemFn::parse(const TokenStream&) { todo("MaybeItemFn::parse"); }
MaybeItemFn MaybeItemFn::from_item_fn(syntax::NodeBox) { todo("MaybeItemFn::from_item_fn"); }
// Unlike its neighbours this one does its work: it fills the view by position, so the members must
// stay in the order in which MaybeItemFnView takes them.
MaybeItemFnView MaybeItemFn::as_ref() const {
  return MaybeItemFnView{outer_attributes, inner_attributes, visibility, signature,
                         brace_span,       brace_open,       brace_close, body_tokens};
}
const std::vector<syntax::Element>& signature_params(const syntax::Node&) {
  todo("signature_params");
}

RecordType parse_from_ty(const syntax::Node&) { todo("parse_from_ty"); }
std::vector<ParamName> param_names(syntax::NodeBox, RecordType) { todo("param_names"); }
std::vector<ParamName> walk_params(const std::vector<syntax::Element>&) { todo("walk_params"); }

TokenStream gen_function(const MaybeItemFnView&, attr::InstrumentArgs, std::string_view,
                         const syntax::Node*) {
  todo("gen_function");
}
void ImplTraitEraser::visit_type(syntax::NodeBox&) { todo("ImplTraitEraser"); }
syntax::NodeBox erase_impl_trait(const syntax::Node&) { todo("erase_impl_trait"); }

// Until the span and body are built, the block comes back as it was given.
TokenStream gen_block(const TokenTree& block, const std::vector<syntax::Element>&, bool,
                      attr::InstrumentArgs, std::string_view, const syntax::Node*) {
  // The braces pick the initializer-list constructor, so the result is a stream of exactly one
  // tree, the whole block. The other arguments have no influence on it.
  return TokenStream{block};
}

// Both visit methods report under the name of the class, not their own.
void IdentAndTypesRenamer::visit_ident(TokenTree&) { todo("IdentAndTypesRenamer"); }
void IdentAndTypesRenamer::visit_type(syntax::NodeBox&) { todo("IdentAndTypesRenamer"); }
std::string path_to_string(const syntax::Node&) { todo("path_to_string"); }

// The answer is an empty optional whatever function is passed in.
std::optional<AsyncInfo> AsyncInfo::from_fn(const syntax::Node&) { return std::nullopt; }
TokenStream AsyncInfo::gen_async(AsyncInfo, attr::InstrumentArgs, std::string_view) {
  todo("gen_async");
}

}  // namespace qv::expand
