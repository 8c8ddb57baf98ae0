// Re-emission of the annotated function: everything the user wrote outside the body comes
// back as the user's own tokens, and the body is what gen_block makes of it, preceded by a
// hint that pins the body's type to the declared return type.
#include "expand/gen_function.h"

#include <vector>

#include "expand/gen_block.h"
#include "syntax/template.h"

namespace qv::expand {
namespace {

using syntax::Category;
using syntax::Element;
using syntax::Node;
using syntax::NodeKind;

// `!`, also in parentheses or in the invisible group of a `$t:ty` fragment.
bool is_never(const Node& ty) {
  const Node* t = &ty;
  while (t && (t->kind == NodeKind::TypeParen || t->kind == NodeKind::TypeGroup)) {
    // The type inside sits in the node's group.
    const Element* g = t->group();
    t = nullptr;
    if (!g) break;
    for (const Element& e : g->children)
      if (e.is_node() && e.node && syntax::category_of(e.node->kind) == Category::Type)
        t = e.node.get();
  }
  return t && t->kind == NodeKind::TypeNever;
}

// A type the hint cannot name: an `impl Trait`, or a macro invocation, which may expand to
// one (`-> iter_of!(u8)` written as `impl Iterator<Item = u8>`).
bool is_opaque(const Node& ty) {
  return ty.kind == NodeKind::TypeImplTrait || ty.kind == NodeKind::TypeMacro;
}

// Whether an opaque type is anywhere in `ty`. Walked without recursion: types nest deep.
bool has_impl_trait(const Node& ty) {
  if (is_opaque(ty)) return true;
  std::vector<const std::vector<Element>*> pending{&ty.elems};
  while (!pending.empty()) {
    const std::vector<Element>& elems = *pending.back();
    pending.pop_back();
    for (const Element& e : elems) {
      if (e.is_group()) {
        pending.push_back(&e.children);
      } else if (e.is_node() && e.node) {
        if (is_opaque(*e.node)) return true;
        pending.push_back(&e.node->elems);
      }
    }
  }
  return false;
}

// A dead `if false { ... }` whose `return` of a value of the declared type makes inference
// treat the body (which may end in a closure or a future) as producing exactly that type, and
// puts type errors of the body next to the return type the user wrote. `body_is_tail`: the
// body will be the function's own tail expression (no closure, no future around it), which
// the declared type already pins, with the same errors at the same places.
TokenStream return_type_hint(const Node& signature, bool body_is_tail) {
  const Node* ret = signature.child(NodeKind::RetType);
  const Node* ret_ty = ret ? ret->first_node(Category::Type) : nullptr;
  TokenStream hint_ty;
  Span hint_span;
  // A body that must diverge has no type to pin, and a value of type `!` returned would be a
  // diverging sub-expression to clippy: no hint.
  if (ret_ty && is_never(*ret_ty)) return {};
  // Checking the hint costs about as much as a small function: left out where it adds nothing.
  // An `impl Trait` keeps it, as the hidden type is inferred from every return.
  if (body_is_tail && !(ret_ty && has_impl_trait(*ret_ty))) return {};
  if (ret_ty && is_opaque(*ret_ty)) {
    // A type that is all `impl Trait` is inferred, as erasing it would make it.
    hint_span = ret_ty->span();
    hint_ty.push(TokenTree::ident("_", hint_span));
  } else if (ret_ty) {
    // `impl Trait` cannot be the type of a local: the compiler infers it instead. Most types
    // hold none, and then need no copy to erase it from.
    hint_ty = has_impl_trait(*ret_ty) ? syntax::to_tokens(*erase_impl_trait(*ret_ty))
                                      : syntax::to_tokens(*ret_ty);
    hint_span = ret_ty->span();
  } else {
    hint_ty.push(TokenTree::group(Delimiter::Parenthesis, {}));
    const Node* name = signature.child(NodeKind::Name);
    hint_span = name ? name->span() : Span::call_site();
  }
  // A call of the runtime's, not a diverging `loop {}` bound to a local: nothing in it is
  // unreachable or linted, so it needs no `allow` list (which a user's `forbid` would refuse).
  return tmpl(QV_TMPL("if false { return ::quorvel::__private::fake_return::<#ty>(); }"),
              {{"ty", hint_ty}}, hint_span);
}

// A where clause that lists no predicate is left out, `where` included.
bool empty_where(const Element& e) {
  if (!e.is_node(NodeKind::WhereClause)) return false;
  return e.node->children(NodeKind::WherePred).empty();
}

}  // namespace

void ImplTraitEraser::visit_type(syntax::NodeBox& n) {
  // A macro invocation is erased like an `impl Trait`: what it expands to is not known here.
  if (!is_opaque(*n)) {
    walk(*n);
    return;
  }
  syntax::NodeBox infer = syntax::make_node(NodeKind::TypeInfer);
  infer->push(TokenTree::ident("_", n->span()));
  n = std::move(infer);
}

syntax::NodeBox erase_impl_trait(const syntax::Node& ty) {
  syntax::NodeBox copy(std::make_unique<Node>(ty));
  ImplTraitEraser eraser;
  eraser.visit(copy);
  return copy;
}

TokenStream gen_function(const MaybeItemFnView& f, attr::InstrumentArgs args, std::string_view name,
                         const syntax::Node* self_type) {
  // Before the arguments move on to gen_block.
  TokenStream warnings = args.warnings();
  const Node& sig = *f.signature;

  // The braces around the body carry the span of the user's braces: the edition of that span
  // decides the rules of the body's tail expression (in 2024, its temporaries drop before the
  // body's locals, as they would without the attribute). The outer pair is ours, on the call
  // site. When nothing inside the body changed, the body's pair holds the very contents the
  // compiler handed out: it keeps the grouping of `$e:expr` fragments of macro_rules only in
  // contents it handed out whole, and rebuilt contents would lose it (`x * $e` with `$e` =
  // `1 + 2`).
  TokenTree body;
  if (f.body_group) {
    body = *f.body_group;
    body.set_span(f.brace_span);
  } else {
    body = TokenTree::group(Delimiter::Brace, f.body_tokens, f.brace_span);
  }
  // `{ #hint #[cfg(all())] #body }` on the call site, put together here: the hint's tokens go
  // in as they are made instead of being copied through a template. The compiler lints braces
  // around a block's value (`unused_braces` on `{ x + 1 }`, which now point at the user's) only
  // on a block without attributes: an attribute that is always true changes nothing else,
  // where an `allow` would also silence the lint in the user's own code.
  bool is_async = sig.has_ident("async");
  const bool body_is_tail = !is_async && !args.ret_event && !args.err_event;
  TokenStream contents = return_type_hint(sig, body_is_tail);
  tmpl_into(contents, QV_TMPL("#[cfg(all())]"), {});
  contents.push(std::move(body));
  TokenTree block = TokenTree::group(Delimiter::Brace, std::move(contents));
  // The body: its inner attributes, the argument warnings, then the instrumented body.
  TokenStream head;
  for (const syntax::NodeBox& a : f.inner_attributes) syntax::print(*a, head);
  // Without a warning the block is empty, a statement that does nothing but cost a check.
  if (!(warnings.size() == 1 && warnings[0].stream().empty())) head.append(std::move(warnings));
  TokenStream inner = gen_block(block, signature_params(sig), is_async, std::move(args), name,
                                self_type, std::move(head));

  TokenStream out;
  // Room for the attributes and the signature of most functions: growing one tree at a time
  // would move every tree again at each doubling.
  out.reserve(32);
  for (const syntax::NodeBox& a : f.outer_attributes) syntax::print(*a, out);
  if (f.visibility) syntax::print(*f.visibility, out);
  // The signature as written, in one printing; its where clause comes last.
  size_t sig_elems = sig.elems.size();
  if (sig_elems > 0 && empty_where(sig.elems[sig_elems - 1])) --sig_elems;
  syntax::print(sig.elems.data(), sig_elems, out);

  out.push(TokenTree::group(Delimiter::Brace, std::move(inner), f.brace_span, f.brace_open,
                            f.brace_close));
  return out;
}

}  // namespace qv::expand
