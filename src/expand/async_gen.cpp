// The generator for bodies the detector recognised: the outer function is written out again
// without a span of its own, and the instrumentation goes where the work runs, into the
// `async` block or the inner `async fn`.
#include <utility>

#include "expand/async_info.h"
#include "expand/async_syntax.h"
#include "expand/gen_block.h"
#include "expand/gen_function.h"
#include "expand/item_fn.h"
#include "syntax/template.h"

namespace qv::expand {
namespace {

using syntax::Category;
using syntax::Element;
using syntax::Node;
using syntax::NodeKind;

// `async move { «instrumented body» }`, wrapped in `::std::boxed::Box::pin(..)` when the
// source had it wrapped (extra arguments of that call are dropped: the call takes one).
TokenStream instrumented_async_block(const Node& async_expr, bool wrapped, const Node& outer_fn,
                                     attr::InstrumentArgs args, std::string_view name,
                                     TokenStream& span_statement) {
  TokenStream attrs;
  for (const Element& e : async_expr.elems)
    if (e.is_node(NodeKind::Attr)) syntax::print(*e.node, attrs);

  const Node* block = async_expr.child(NodeKind::Block);
  TokenStream block_tokens = block ? syntax::to_tokens(*block) : TokenStream{};
  TokenTree block_tree = block_tokens.size() == 1
                             ? block_tokens[0]
                             : TokenTree::group(Delimiter::Brace, std::move(block_tokens));
  const Node* sig = outer_fn.child(NodeKind::Signature);
  TokenStream body = gen_block(block_tree, signature_params(*sig), true, std::move(args), name,
                               nullptr, {}, &span_statement);
  if (wrapped) {
    return tmpl(QV_TMPL("::std::boxed::Box::pin(#attrs async move { #body })"),
                {{"attrs", std::move(attrs)}, {"body", std::move(body)}});
  }
  return tmpl(QV_TMPL("#attrs async move { #body }"),
              {{"attrs", std::move(attrs)}, {"body", std::move(body)}});
}

// The inner function, instrumented as an ordinary function would be, with the self type.
TokenStream instrumented_inner_fn(const Node& inner_fn, const syntax::Node* self_type,
                                  attr::InstrumentArgs args, std::string_view name) {
  // The model owns its function; the parsed tree stays as it was.
  syntax::NodeBox copy(std::make_unique<Node>(inner_fn));
  MaybeItemFn inner = MaybeItemFn::from_item_fn(std::move(copy));
  return gen_function(inner.as_ref(), std::move(args), name, self_type);
}

// The matched statement with its expression (or, for an item, the whole statement) replaced.
// The statement's own attributes and its `;` stay as written.
TokenStream replace_in_statement(const Node& stmt, TokenStream replacement) {
  if (stmt.kind != NodeKind::StmtExpr) return replacement;
  TokenStream out;
  const Node* expr = stmt.first_node(Category::Expr);
  for (const Element& e : stmt.elems) {
    if (e.is_node() && e.node.get() == expr) {
      out.append(std::move(replacement));
    } else {
      syntax::print(e, out);
    }
  }
  return out;
}

}  // namespace

TokenStream AsyncInfo::gen_async(AsyncInfo info, attr::InstrumentArgs args, std::string_view name) {
  const Node& outer = *info.outer_function;
  const std::vector<Element>* elems = body_elements(outer);

  // The first statement equal to the matched one (spans ignored) is the one replaced.
  const Element* target = nullptr;
  if (elems) {
    for (const Element& e : *elems) {
      if (e.is_node() && category_of(e.node->kind) == Category::Stmt &&
          syntax::equal(*e.node, *info.matched_statement)) {
        target = &e;
        break;
      }
    }
  }

  // For an `async` block, the span is built first, when the function is called: its fields
  // read the parameters before the body's statements may move them (`let o = a;`), and only
  // the span moves into the future, which then captures no parameter it did not already
  // (a `Send` or `'static` future stays one).
  TokenStream span_statement;
  TokenStream inner_attrs;
  TokenStream statements;
  if (elems) {
    for (const Element& e : *elems) {
      if (&e != target) {
        // The body's inner attributes stay first, ahead of the span.
        bool attr = e.is_node(NodeKind::Attr) && statements.empty();
        syntax::print(e, attr ? inner_attrs : statements);
        continue;
      }
      // The position is the first equal statement's, but what goes there is built from what
      // the detector found (in a later equal statement, perhaps), so its tokens point there.
      TokenStream replacement =
          info.shape.kind == AsyncBodyShape::Kind::AsyncBlock
              ? instrumented_async_block(*info.shape.block_expression, info.shape.wrapped, outer,
                                         std::move(args), name, span_statement)
              : instrumented_inner_fn(*info.shape.inner_function, info.found_self_type.get(),
                                      std::move(args), name);
      statements.append(replace_in_statement(*e.node, std::move(replacement)));
    }
  }
  TokenStream body = std::move(inner_attrs);
  body.append(std::move(span_statement));
  body.append(std::move(statements));

  // Attributes, visibility and signature as written; the body braces are ours.
  TokenStream out;
  for (const Element& e : outer.elems) {
    if (!e.is_node(NodeKind::Block)) syntax::print(e, out);
  }
  out.push(TokenTree::group(Delimiter::Brace, std::move(body)));
  return out;
}

}  // namespace qv::expand
