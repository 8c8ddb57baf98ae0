// The body around the span: the `ret` and `err` events, and the synchronous or asynchronous
// shape that runs the original block inside the span.
#include "expand/gen_block.h"

#include <optional>

#include "expand/span_parts.h"
#include "syntax/template.h"

namespace qv::expand {

namespace {

using attr::FormatMode;
using attr::Level;

// The events name `e` and `x` with the span of the bindings they read (the block's): a block
// written in another macro's expansion than the attribute's (an async-trait body handed over
// in a fragment) binds them in that expansion's hygiene, where a call-site name would not
// find them.

// An error shows with display formatting and at ERROR unless told otherwise.
TokenStream error_event(const attr::EventArgs& ev, const TokenStream& target, Span binding) {
  TokenStream level = ev.level(Level::named(Level::Kind::Error)).tokens();
  const Template& code = ev.mode == FormatMode::Debug
                             ? QV_TMPL("::quorvel::event!(target: #target, #level, error = ?#e)")
                             : QV_TMPL("::quorvel::event!(target: #target, #level, error = %#e)");
  return tmpl(code, {{"target", target}, {"level", level}, {"e", TokenTree::ident("e", binding)}});
}

// A return value shows with debug formatting and at the span's level unless told otherwise.
TokenStream return_event(const attr::EventArgs& ev, const Level& span_level,
                         const TokenStream& target, Span binding) {
  TokenStream level = ev.level(span_level).tokens();
  const Template& code = ev.mode == FormatMode::Display
                             ? QV_TMPL("::quorvel::event!(target: #target, #level, return = %#x)")
                             : QV_TMPL("::quorvel::event!(target: #target, #level, return = ?#x)");
  return tmpl(code, {{"target", target}, {"level", level}, {"x", TokenTree::ident("x", binding)}});
}

struct Events {
  std::optional<TokenStream> error;
  std::optional<TokenStream> ret;
};

// The future the async body runs: the block, with the events after it has produced its value.
TokenStream future(const TokenTree& block, const Events& ev, Span block_span) {
  if (ev.error && ev.ret) {
    return tmpl(QV_TMPL("async move { let __match_scrutinee = async move #block.await;"
                        " match __match_scrutinee {"
                        " ::core::result::Result::Ok(x) => {"
                        " #return_event; ::core::result::Result::Ok(x) },"
                        " ::core::result::Result::Err(e) => {"
                        " #error_event; ::core::result::Result::Err(e) } } }"),
                {{"block", block}, {"return_event", *ev.ret}, {"error_event", *ev.error}},
                block_span);
  }
  if (ev.error) {
    return tmpl(QV_TMPL("async move { match async move #block.await {"
                        " ::core::result::Result::Ok(x) =>"
                        " ::core::result::Result::Ok(x),"
                        " ::core::result::Result::Err(e) => {"
                        " #error_event; ::core::result::Result::Err(e) } } }"),
                {{"block", block}, {"error_event", *ev.error}}, block_span);
  }
  if (ev.ret) {
    return tmpl(QV_TMPL("async move { let x = async move #block.await; #return_event; x }"),
                {{"block", block}, {"return_event", *ev.ret}}, block_span);
  }
  return tmpl(QV_TMPL("async move #block"), {{"block", block}}, block_span);
}

TokenStream async_shape(const TokenTree& block, const SpanParts& parts, const Events& ev,
                        TokenStream head, TokenStream* span_statement) {
  // The span always exists; the future is wrapped only when the span is enabled.
  tmpl_into(span_statement ? *span_statement : head, QV_TMPL("let __quorvel_attr_span = #span;"),
            {{"span", parts.span}});
  tmpl_into(head,
            QV_TMPL("let __quorvel_instrument_future = #future;"
                    " if !__quorvel_attr_span.is_disabled() {"
                    " #follows_from"
                    " ::quorvel::Instrument::instrument(__quorvel_instrument_future, "
                    "__quorvel_attr_span).await"
                    " } else { __quorvel_instrument_future.await }"),
            {{"future", future(block, ev, block.span())}, {"follows_from", parts.follows_from}});
  return head;
}

// Declared without a value so that no span is built when the level is disabled; the guard
// lives to the end of the enclosing block, keeping the span entered while the body runs.
void guard_into(TokenStream& out, const SpanParts& parts) {
  tmpl_into(out,
            QV_TMPL("let __quorvel_attr_span; let __quorvel_attr_guard;"
                    " if ::quorvel::level_enabled!(#level)"
                    " || ::quorvel::if_log_enabled!(#level, { true } else { false }) {"
                    " __quorvel_attr_span = #span; #follows_from"
                    " __quorvel_attr_guard = __quorvel_attr_span.enter(); }"),
            {{"level", parts.level}, {"span", parts.span}, {"follows_from", parts.follows_from}});
}

// The guard opens every shape, after the head: each part is expanded in place, at the end of
// the stream it belongs to.
TokenStream sync_shape(const TokenTree& block, const SpanParts& parts, const Events& ev,
                       TokenStream head) {
  const Span block_span = block.span();
  if (!ev.error && !ev.ret) {
    // `{ #guard #block }`. No lint levels of its own: a user's `forbid` would refuse them, and
    // the guard's `if` and the block after it are the expansion's, which clippy leaves alone.
    TokenStream inner;
    guard_into(inner, parts);
    inner.push(block);
    head.push(TokenTree::group(Delimiter::Brace, std::move(inner), block_span));
    return head;
  }
  // With an event the body runs in a closure called at once, so that a `return` in it still
  // reaches the event. It is called through the runtime as an `FnOnce`, so that a body may
  // return a borrow of a captured parameter (`&mut self.v`). In the block gen_function builds
  // on the call site, whose last tree is the body's braces, the closure and its braces carry
  // the span of those: the compiler then treats the captures as the body's, naming a
  // borrowed parameter in its errors, and reads the closure in the body's edition.
  guard_into(head, parts);
  const TokenStream& contents = block.stream();
  TokenStream closure;
  if (block_span.is_call_site() && !contents.empty() &&
      contents[contents.size() - 1].is_group(Delimiter::Brace)) {
    const Span body_span = contents[contents.size() - 1].span();
    tmpl_into(closure, QV_TMPL("move || #block"),
              {{"block", TokenTree::group(Delimiter::Brace, contents, body_span)}}, body_span);
  } else {
    tmpl_into(closure, QV_TMPL("move || #block"), {{"block", block}}, block_span);
  }
  if (ev.error && ev.ret) {
    tmpl_into(head,
              QV_TMPL("match ::quorvel::__private::call_once(#closure) {"
                      " ::core::result::Result::Ok(x) => {"
                      " #return_event; ::core::result::Result::Ok(x) },"
                      " ::core::result::Result::Err(e) => {"
                      " #error_event; ::core::result::Result::Err(e) } }"),
              {{"closure", closure}, {"return_event", *ev.ret}, {"error_event", *ev.error}},
              block_span);
  } else if (ev.error) {
    tmpl_into(head,
              QV_TMPL("match ::quorvel::__private::call_once(#closure) {"
                      " ::core::result::Result::Ok(x) =>"
                      " ::core::result::Result::Ok(x),"
                      " ::core::result::Result::Err(e) => {"
                      " #error_event; ::core::result::Result::Err(e) } }"),
              {{"closure", closure}, {"error_event", *ev.error}}, block_span);
  } else {
    tmpl_into(head, QV_TMPL("let x = ::quorvel::__private::call_once(#closure); #return_event; x"),
              {{"closure", closure}, {"return_event", *ev.ret}}, block_span);
  }
  return head;
}

}  // namespace

TokenStream gen_block(const TokenTree& block, const std::vector<syntax::Element>& params,
                      bool is_async, attr::InstrumentArgs args, std::string_view name,
                      const syntax::Node* self_type, TokenStream head,
                      TokenStream* span_statement) {
  SpanParts parts = span_parts(params, args, name, self_type);

  const TokenStream& target = parts.target;
  Events ev;
  if (args.err_event) ev.error = error_event(*args.err_event, target, block.span());
  if (args.ret_event) ev.ret = return_event(*args.ret_event, args.level(), target, block.span());

  return is_async ? async_shape(block, parts, ev, std::move(head), span_statement)
                  : sync_shape(block, parts, ev, std::move(head));
}

}  // namespace qv::expand
