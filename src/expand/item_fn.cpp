// The function item model: built by the tolerant parse, which never reads inside the body, or
// from a function the precise parse has read down to its last statement.
#include "expand/item_fn.h"

#include "syntax/parser.h"
#include "syntax/stack.h"

namespace qv::expand {
namespace {

using syntax::Cursor;
using syntax::Element;
using syntax::NodeBox;
using syntax::NodeKind;

bool is_inner(const syntax::Node& attr) {
  return attr.elems.size() > 1 && attr.elems[1].is_punct('!');
}

// Moves the Attr nodes of `elems` into the list of their style.
void take_attrs(std::vector<Element>& elems, MaybeItemFn& f) {
  for (Element& e : elems) {
    if (!e.is_node(NodeKind::Attr)) continue;
    auto& list = is_inner(*e.node) ? f.inner_attributes : f.outer_attributes;
    list.push_back(std::move(e.node));
  }
}

// A lint attribute (`#![allow(..)]`, `#![deny(..)]`, ...) means the same on the block that
// holds the body as on the function, and a block that is another block's last expression may
// carry it. Left in the body, it lets the body be handed back as the very group the compiler
// gave (which alone keeps the grouping of macro fragments inside it), and a `forbid` there
// does not reach the allow lists of the code around the body.
bool is_lint_attr(const syntax::Node& attr) {
  const Element* g = attr.group();
  if (!g) return false;
  const TokenStream& meta = g->token.stream();
  if (meta.size() != 2 || !meta[0].is_ident() || !meta[1].is_group(Delimiter::Parenthesis))
    return false;
  const std::string& name = meta[0].text();
  return name == "allow" || name == "warn" || name == "deny" || name == "forbid" ||
         name == "expect";
}

void set_body_spans(const TokenTree& braces, MaybeItemFn& f) {
  f.brace_span = braces.span();
  f.brace_open = braces.open_span();
  f.brace_close = braces.close_span();
}

}  // namespace

namespace {

ErrorOr<MaybeItemFn> parse_with(const TokenStream& item, syntax::ParseContext& ctx) {
  Cursor c(item, ctx);
  MaybeItemFn f;

  std::vector<Element> outer;
  QV_RETURN_IF_ERROR(syntax::outer_attrs(c, outer));
  QV_TRY(vis, syntax::opt_visibility(c));
  QV_TRY(sig, syntax::signature(c));
  // A group the signature read only in part is an error of the signature, not of the body.
  if (ctx.unread) return *ctx.unread;

  std::vector<Element> inner;
  QV_RETURN_IF_ERROR(syntax::inner_attrs(c, inner));

  // A `$body:block` fragment of macro_rules arrives as an invisible group around the braces.
  const TokenTree* body = c.peek();
  if (body && body->is_group(Delimiter::None) && body->stream().size() == 1 &&
      body->stream()[0].is_group(Delimiter::Brace)) {
    body = &body->stream()[0];
  } else if (!body || !body->is_group(Delimiter::Brace)) {
    return c.error_expected("curly braces");
  }
  c.bump();
  if (!c.at_end()) return c.error("unexpected token");

  take_attrs(outer, f);
  take_attrs(inner, f);
  f.visibility = std::move(vis);
  f.signature = std::move(sig);
  set_body_spans(*body, f);
  f.body_tokens = body->stream();
  f.body_group = *body;
  return f;
}

}  // namespace

ErrorOr<MaybeItemFn> MaybeItemFn::parse(const TokenStream& item) {
  // A signature nested deeper than the host's stack may hold (`&&&...u8`): again on a stack
  // of its own, as the precise parse does.
  return syntax::parse_shallow_then_deep(
      [&item](syntax::ParseContext& ctx) { return parse_with(item, ctx); });
}

MaybeItemFn MaybeItemFn::from_item_fn(NodeBox item_fn) {
  MaybeItemFn f;
  for (Element& e : item_fn->elems) {
    if (!e.is_node()) continue;
    switch (e.node->kind) {
      case NodeKind::Attr:
        (is_inner(*e.node) ? f.inner_attributes : f.outer_attributes).push_back(std::move(e.node));
        break;
      case NodeKind::Visibility:
        f.visibility = std::move(e.node);
        break;
      case NodeKind::Signature:
        f.signature = std::move(e.node);
        break;
      case NodeKind::Block:
        for (Element& g : e.node->elems) {
          if (!g.is_group()) continue;
          set_body_spans(g.token, f);
          // The block opens with its inner attributes; the statements follow. The item is
          // ours to take apart: the statements stay where they are, the attributes move out.
          std::vector<Element>& stmts = g.children;
          bool lints_only = true;
          for (const Element& s : stmts) {
            if (s.is_node(NodeKind::Attr) && is_inner(*s.node) && !is_lint_attr(*s.node))
              lints_only = false;
          }
          size_t kept = 0;
          for (size_t i = 0; i < stmts.size(); ++i) {
            Element& s = stmts[i];
            if (!lints_only && s.is_node(NodeKind::Attr) && is_inner(*s.node)) {
              f.inner_attributes.push_back(std::move(s.node));
            } else {
              if (kept != i) stmts[kept] = std::move(s);
              ++kept;
            }
          }
          stmts.erase(stmts.begin() + static_cast<std::ptrdiff_t>(kept), stmts.end());
          // Nearly always the statements are the braces' very contents: no need to print.
          // Each statement is checked and then freed at once, while its nodes are still in
          // the cache: in a body of many statements a second walk would read them all back
          // from memory.
          const TokenStream& contents = g.token.stream();
          syntax::InputMatcher matched(contents);
          size_t same = 0;
          while (same < stmts.size() && matched.next(&stmts[same], 1)) {
            // Moved out, not assigned over: its destructor takes the statement apart in one
            // walk, where an assignment would start one walk per child node.
            Element freed = std::move(stmts[same++]);
          }
          if (same == stmts.size() && matched.at_end()) {
            f.body_tokens = contents;
            f.body_group = g.token;
            continue;
          }
          // Otherwise the printed statements differ from the braces' contents (prints_as_input
          // answers exactly that), so the body gets braces of its own. The statements already
          // freed print as the input trees they matched.
          f.body_tokens.reserve(matched.pos());
          for (size_t i = 0; i < matched.pos(); ++i) f.body_tokens.push(contents[i]);
          for (size_t i = same; i < stmts.size(); ++i) syntax::print(stmts[i], f.body_tokens);
        }
        break;
      default:
        break;
    }
  }
  return f;
}

MaybeItemFnView MaybeItemFn::as_ref() const {
  return MaybeItemFnView{outer_attributes, inner_attributes, visibility,  signature, brace_span,
                         brace_open,       brace_close,      body_tokens, body_group};
}

const std::vector<Element>& signature_params(const syntax::Node& signature) {
  static const std::vector<Element> kNone;
  const Element* group = signature.group();
  return group ? group->children : kNone;
}

}  // namespace qv::expand
