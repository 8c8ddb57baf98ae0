// The detector: does this synchronous function only build a future and return it?
//
// It looks at the top-level statements of the body and nothing deeper, and decides by the
// written shape alone (no name resolution is possible in a macro): a trailing `async` block,
// `Box::pin(async { .. })`, or `Box::pin(inner(..))` of an `async fn inner` declared in the
// body, which is what async-trait style macros write.
#include "expand/async_info.h"

#include <string>

#include "expand/async_syntax.h"
#include "expand/renamer.h"

namespace qv::expand {
namespace {

using syntax::Category;
using syntax::Node;
using syntax::NodeBox;
using syntax::NodeKind;

// What an expression is once the invisible groups around it are set aside: macro_rules hands
// a `$f:expr` fragment over in one (`Box::pin($f)` with `$f` = `async move { .. }`).
const Node* unwrapped(const Node* expr) {
  while (expr && expr->kind == NodeKind::ExprGroup) {
    const syntax::Element* g = expr->group();
    const Node* inner = nullptr;
    if (g) {
      for (const syntax::Element& e : g->children)
        if (e.is_node() && e.node) inner = e.node.get();
    }
    if (!inner) break;
    expr = inner;
  }
  return expr;
}

// Whether the path's last two segments are `Box` and `pin`: `Box::pin`, `std::boxed::Box::pin`
// and `alloc::boxed::Box::pin` are the spellings the macros write. A path that only ends in
// those letters (`CountingBox::pin`) is the user's own function.
bool is_box_pin(const Node& path) {
  const TokenTree* last[2] = {nullptr, nullptr};
  for (const syntax::Element& e : path.elems) {
    if (!e.is_node(NodeKind::PathSegment)) continue;
    last[0] = last[1];
    last[1] = e.node->first_ident();
  }
  return last[0] && last[1] && last[0]->text() == "Box" && last[1]->text() == "pin";
}

// The path of a call whose callee is a plain path expression, else nullptr.
const Node* callee_path(const Node& call) {
  if (call.kind != NodeKind::ExprCall) return nullptr;
  const Node* callee = unwrapped(call.first_node(Category::Expr));
  if (!callee || callee->kind != NodeKind::ExprPath) return nullptr;
  return callee->child(NodeKind::Path);
}

// The first argument of a call, else nullptr.
const Node* first_argument(const Node& call) {
  const syntax::Element* args = call.group();
  if (!args) return nullptr;
  for (const syntax::Element& e : args->children)
    if (e.is_node() && e.node) return unwrapped(e.node.get());
  return nullptr;
}

// The `async fn` item named `name` among the statements, the first in source order.
const Node* find_inner_async_fn(const std::vector<syntax::Element>& stmts, const std::string& name,
                                const Node** statement) {
  for (const syntax::Element& e : stmts) {
    if (!e.is_node(NodeKind::StmtItem)) continue;
    const Node* item = e.node->child(NodeKind::ItemFn);
    if (!item) continue;
    const Node* sig = item->child(NodeKind::Signature);
    if (!sig || !sig->has_ident("async")) continue;
    const Node* fn_name = sig->child(NodeKind::Name);
    const TokenTree* id = fn_name ? fn_name->first_ident() : nullptr;
    if (id && id->text() == name) {
      *statement = e.node.get();
      return item;
    }
  }
  return nullptr;
}

// The type of the first `_self` parameter, one reference removed, when that is a path type.
NodeBox find_self_type(const Node& inner_fn) {
  const Node* sig = inner_fn.child(NodeKind::Signature);
  const syntax::Element* params = sig ? sig->group() : nullptr;
  if (!params) return NodeBox();
  for (const syntax::Element& e : params->children) {
    if (!e.is_node(NodeKind::FnParam)) continue;  // receivers, commas, variadics
    const Node* pat = e.node->first_node(Category::Pat);
    if (!pat || pat->kind != NodeKind::PatIdent) continue;
    const Node* pat_name = pat->child(NodeKind::Name);
    const TokenTree* id = pat_name ? pat_name->first_ident() : nullptr;
    if (!id || id->text() != "_self") continue;
    const Node* ty = e.node->first_node(Category::Type);
    if (ty && ty->kind == NodeKind::TypeRef) ty = ty->first_node(Category::Type);
    if (ty && ty->kind == NodeKind::TypePath) return NodeBox(std::make_unique<Node>(*ty));
  }
  return NodeBox();
}

}  // namespace

std::optional<AsyncInfo> AsyncInfo::from_fn(const Node& item_fn) {
  const Node* sig = item_fn.child(NodeKind::Signature);
  if (!sig || sig->has_ident("async")) return std::nullopt;
  const std::vector<syntax::Element>* stmts = body_elements(item_fn);
  if (!stmts) return std::nullopt;

  // The last expression statement; `let`s, items and macro statements are passed over.
  const Node* stmt = nullptr;
  for (auto it = stmts->rbegin(); it != stmts->rend(); ++it) {
    if (it->is_node(NodeKind::StmtExpr)) {
      stmt = it->node.get();
      break;
    }
  }
  if (!stmt) return std::nullopt;
  const Node* expr = unwrapped(stmt->first_node(Category::Expr));
  if (!expr) return std::nullopt;

  AsyncInfo info;
  info.outer_function = &item_fn;
  info.matched_statement = stmt;
  if (expr->kind == NodeKind::ExprAsync) {
    info.shape.kind = AsyncBodyShape::Kind::AsyncBlock;
    info.shape.block_expression = expr;
    return info;
  }

  // By the written path: the macro cannot resolve it.
  const Node* path = callee_path(*expr);
  if (!path || !is_box_pin(*path)) return std::nullopt;
  const Node* arg = first_argument(*expr);
  if (!arg) return std::nullopt;
  if (arg->kind == NodeKind::ExprAsync) {
    info.shape.kind = AsyncBodyShape::Kind::AsyncBlock;
    info.shape.block_expression = arg;
    info.shape.wrapped = true;
    return info;
  }

  const Node* inner_path = callee_path(*arg);
  if (!inner_path) return std::nullopt;
  const Node* decl = nullptr;
  const Node* inner_fn = find_inner_async_fn(*stmts, path_to_string(*inner_path), &decl);
  if (!inner_fn) return std::nullopt;
  info.matched_statement = decl;
  info.shape.kind = AsyncBodyShape::Kind::InnerFunction;
  info.shape.inner_function = inner_fn;
  info.found_self_type = find_self_type(*inner_fn);
  return info;
}

}  // namespace qv::expand
