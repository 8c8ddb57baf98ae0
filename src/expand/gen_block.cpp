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

// An error shows with display formatting and at ERROR unless told otherwise. The value goes
// through a check spanned at `err`: an error type without the trait is one error there.
TokenStream error_event(const attr::EventArgs& ev, const TokenStream& target) {
  TokenStream level = ev.level(Level::named(Level::Kind::Error)).tokens();
  const bool debug = ev.mode == FormatMode::Debug;
  TokenStream value = tmpl(debug ? QV_TMPL("::quorvel::__private::ErrDebug::err_debug(&e)")
                                 : QV_TMPL("::quorvel::__private::ErrDisplay::err_display(&e)"),
                           {}, ev.keyword);
  const Template& code =
      debug ? QV_TMPL("::quorvel::event!(target: #target, #level, error = ?#value)")
            : QV_TMPL("::quorvel::event!(target: #target, #level, error = %#value)");
  return tmpl(code, {{"target", target}, {"level", level}, {"value", value}});
}

// A return value shows with debug formatting and at the span's level unless told otherwise,
// through a check spanned at `ret`.
TokenStream return_event(const attr::EventArgs& ev, const Level& span_level,
                         const TokenStream& target) {
  TokenStream level = ev.level(span_level).tokens();
  const bool display = ev.mode == FormatMode::Display;
  TokenStream value = tmpl(display ? QV_TMPL("::quorvel::__private::RetDisplay::ret_display(&x)")
                                   : QV_TMPL("::quorvel::__private::RetDebug::ret_debug(&x)"),
                           {}, ev.keyword);
  const Template& code =
      display ? QV_TMPL("::quorvel::event!(target: #target, #level, return = %#value)")
              : QV_TMPL("::quorvel::event!(target: #target, #level, return = ?#value)");
  return tmpl(code, {{"target", target}, {"level", level}, {"value", value}});
}

struct Events {
  std::optional<TokenStream> error;
  std::optional<TokenStream> ret;
  Span err_at;  // the `err` keyword
};

// With `err` the value is matched as a `Result` and rebuilt as the function's own type, both
// through a check spanned at `err`: a function that returns no `Result` is one error there,
// and the match types whatever that type is.
TokenStream into_result(const TokenStream& value, Span at) {
  return tmpl(QV_TMPL("::quorvel::__private::ErrResult::into_result(#value)"), {{"value", value}},
              at);
}
TokenStream from_ok(Span at) {
  return tmpl(QV_TMPL("::quorvel::__private::ErrResult::from_result(Ok(x))"), {}, at);
}
TokenStream from_err(Span at) {
  return tmpl(QV_TMPL("::quorvel::__private::ErrResult::from_result(Err(e))"), {}, at);
}

// The future the async body runs: the block, with the events after it has produced its value.
TokenStream future(const TokenTree& block, const Events& ev, Span block_span) {
  if (ev.error && ev.ret) {
    TokenStream scrutinee =
        into_result(TokenStream{TokenTree::ident("__match_scrutinee", ev.err_at)}, ev.err_at);
    return tmpl(QV_TMPL("async move { let __match_scrutinee = async move #block.await;"
                        " match #scrutinee {"
                        " #[allow(clippy::unit_arg)] Ok(x) => { #return_event; #ok },"
                        " Err(e) => { #error_event; #err } } }"),
                {{"block", block},
                 {"scrutinee", scrutinee},
                 {"return_event", *ev.ret},
                 {"ok", from_ok(ev.err_at)},
                 {"error_event", *ev.error},
                 {"err", from_err(ev.err_at)}},
                block_span);
  }
  if (ev.error) {
    // Bound first, as with `ret`: matched in place, the future's span would not be `err`'s.
    TokenStream scrutinee =
        into_result(TokenStream{TokenTree::ident("__match_scrutinee", ev.err_at)}, ev.err_at);
    return tmpl(QV_TMPL("async move { let __match_scrutinee = async move #block.await;"
                        " match #scrutinee {"
                        " #[allow(clippy::unit_arg)] Ok(x) => #ok,"
                        " Err(e) => { #error_event; #err } } }"),
                {{"block", block},
                 {"scrutinee", scrutinee},
                 {"ok", from_ok(ev.err_at)},
                 {"error_event", *ev.error},
                 {"err", from_err(ev.err_at)}},
                block_span);
  }
  if (ev.ret) {
    return tmpl(QV_TMPL("async move { let x = async move #block.await; #return_event; x }"),
                {{"block", block}, {"return_event", *ev.ret}}, block_span);
  }
  return tmpl(QV_TMPL("async move #block"), {{"block", block}}, block_span);
}

TokenStream async_shape(const TokenTree& block, const SpanParts& parts, const Events& ev,
                        TokenStream head) {
  // The span always exists; the future is wrapped only when the span is enabled.
  tmpl_into(head,
            QV_TMPL("let __quorvel_attr_span = #span;"
                    " let __quorvel_instrument_future = #future;"
                    " if !__quorvel_attr_span.is_disabled() {"
                    " #follows_from"
                    " ::quorvel::Instrument::instrument(__quorvel_instrument_future, "
                    "__quorvel_attr_span).await"
                    " } else { __quorvel_instrument_future.await }"),
            {{"span", parts.span},
             {"future", future(block, ev, block.span())},
             {"follows_from", parts.follows_from}});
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
    // `#[allow(clippy::suspicious_else_formatting)] { #guard #[warn(..)] #block }`
    TokenStream inner;
    guard_into(inner, parts);
    tmpl_into(inner, QV_TMPL("#[warn(clippy::suspicious_else_formatting)] #block"),
              {{"block", block}}, block_span);
    tmpl_into(head, QV_TMPL("#[allow(clippy::suspicious_else_formatting)]"), {}, block_span);
    head.push(TokenTree::group(Delimiter::Brace, std::move(inner), block_span));
    return head;
  }
  // With an event the body runs in a closure called at once, so that a `return` in it still
  // reaches the event.
  guard_into(head, parts);
  if (ev.error) {
    TokenStream scrutinee =
        into_result(tmpl(QV_TMPL("(move || #block)()"), {{"block", block}}, ev.err_at), ev.err_at);
    if (ev.ret) {
      tmpl_into(head,
                QV_TMPL("#[allow(clippy::redundant_closure_call)] match #scrutinee {"
                        " #[allow(clippy::unit_arg)] Ok(x) => { #return_event; #ok },"
                        " Err(e) => { #error_event; #err } }"),
                {{"scrutinee", scrutinee},
                 {"return_event", *ev.ret},
                 {"ok", from_ok(ev.err_at)},
                 {"error_event", *ev.error},
                 {"err", from_err(ev.err_at)}},
                block_span);
    } else {
      tmpl_into(head,
                QV_TMPL("#[allow(clippy::redundant_closure_call)] match #scrutinee {"
                        " #[allow(clippy::unit_arg)] Ok(x) => #ok,"
                        " Err(e) => { #error_event; #err } }"),
                {{"scrutinee", scrutinee},
                 {"ok", from_ok(ev.err_at)},
                 {"error_event", *ev.error},
                 {"err", from_err(ev.err_at)}},
                block_span);
    }
  } else {
    tmpl_into(head,
              QV_TMPL("#[allow(clippy::redundant_closure_call)] let x = (move || #block)();"
                      " #return_event; x"),
              {{"block", block}, {"return_event", *ev.ret}}, block_span);
  }
  return head;
}

}  // namespace

TokenStream gen_block(const TokenTree& block, const std::vector<syntax::Element>& params,
                      bool is_async, attr::InstrumentArgs args, std::string_view name,
                      const syntax::Node* self_type, TokenStream head) {
  SpanParts parts = span_parts(params, args, name, self_type);

  const TokenStream& target = parts.target;
  Events ev;
  if (args.err_event) {
    ev.error = error_event(*args.err_event, target);
    ev.err_at = args.err_event->keyword;
  }
  if (args.ret_event) ev.ret = return_event(*args.ret_event, args.level(), target);

  return is_async ? async_shape(block, parts, ev, std::move(head))
                  : sync_shape(block, parts, ev, std::move(head));
}

}  // namespace qv::expand
