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

// `x` and `e`, the value and the error the events read, are each one name spanned at their
// keyword (`ret`, `err`) wherever they are bound and read: the checks that take them are then
// shown there alone, and the name resolves alike in whatever expansion the block was written
// (an async-trait body handed over in a fragment).
struct Events {
  std::optional<TokenStream> error;
  std::optional<TokenStream> ret;
  Span err_at;  // the `err` keyword
  TokenTree x;
  TokenTree e;
};

// The event the runtime's `event!(target: .., level, field = ?check)` makes (`%` for
// display), as a plain call like the one that macro expands to for a value that only reads a
// place: the same event, one macro expansion fewer to check.
TokenStream checked_event(std::string_view field, const TokenStream& level,
                          const TokenStream& target, const TokenStream& check, bool debug) {
  return tmpl(
      QV_TMPL("::quorvel::__private::emit_event(concat!(\"event \", file!(), \":\", line!()),"
              " #target, #level, module_path!(), file!(), line!(), #field,"
              " (&::quorvel::field::#wrap(#check),))"),
      {{"target", target},
       {"level", level},
       {"field", TokenTree::string_literal(field)},
       {"wrap", TokenTree::ident(debug ? "debug" : "display")},
       {"check", check}});
}

// An error shows with display formatting and at ERROR unless told otherwise, through a check
// spanned at `err`: a type without the trait is one error there.
TokenStream error_event(const attr::EventArgs& ev, const TokenStream& target, const TokenTree& e) {
  const bool debug = ev.mode == FormatMode::Debug;
  TokenStream check = tmpl(debug ? QV_TMPL("::quorvel::__private::ErrDebug::err_debug(&#e)")
                                 : QV_TMPL("::quorvel::__private::ErrDisplay::err_display(&#e)"),
                           {{"e", e}}, ev.keyword);
  return checked_event("error", ev.level(Level::named(Level::Kind::Error)).tokens(), target, check,
                       debug);
}

// A return value shows with debug formatting and at the span's level unless told otherwise,
// through a check spanned at `ret`.
TokenStream return_event(const attr::EventArgs& ev, const Level& span_level,
                         const TokenStream& target, const TokenTree& x) {
  const bool debug = ev.mode != FormatMode::Display;
  TokenStream check = tmpl(debug ? QV_TMPL("::quorvel::__private::RetDebug::ret_debug(&#x)")
                                 : QV_TMPL("::quorvel::__private::RetDisplay::ret_display(&#x)"),
                           {{"x", x}}, ev.keyword);
  return checked_event("return", ev.level(span_level).tokens(), target, check, debug);
}

// With `err` the value is matched as a `Result` and rebuilt as the function's own type, both
// through a check spanned at `err`: a function that returns no `Result` is one error there,
// and the match types whatever that type is.
TokenStream into_result(const TokenStream& value, Span at) {
  return tmpl(QV_TMPL("::quorvel::__private::ErrResult::into_result(#value)"), {{"value", value}},
              at);
}

// The match over a `Result` that both shapes end in with `err`: the `Ok` arm emits the return
// event when there is one, the `Err` arm the error event.
void result_match_into(TokenStream& out, const TokenStream& value, const Events& ev,
                       Span block_span) {
  const TokenStream scrutinee = into_result(value, ev.err_at);
  TokenStream ok =
      tmpl(QV_TMPL("::quorvel::__private::ErrResult::from_ok(#x)"), {{"x", ev.x}}, ev.err_at);
  TokenStream err =
      tmpl(QV_TMPL("::quorvel::__private::ErrResult::from_err(#e)"), {{"e", ev.e}}, ev.err_at);
  if (ev.ret) {
    tmpl_into(out,
              QV_TMPL("match #scrutinee {"
                      " ::core::result::Result::Ok(#x) => { #return_event; #ok },"
                      " ::core::result::Result::Err(#e) => { #error_event; #err } }"),
              {{"scrutinee", scrutinee},
               {"x", ev.x},
               {"e", ev.e},
               {"return_event", *ev.ret},
               {"ok", ok},
               {"error_event", *ev.error},
               {"err", err}},
              block_span);
  } else {
    tmpl_into(out,
              QV_TMPL("match #scrutinee {"
                      " ::core::result::Result::Ok(#x) => #ok,"
                      " ::core::result::Result::Err(#e) => { #error_event; #err } }"),
              {{"scrutinee", scrutinee},
               {"x", ev.x},
               {"e", ev.e},
               {"ok", ok},
               {"error_event", *ev.error},
               {"err", err}},
              block_span);
  }
}

// The future the async body runs: the block, with the events after it has produced its value.
TokenStream future(const TokenTree& block, const Events& ev, Span block_span) {
  if (ev.error) {
    // Bound first, then matched: matched in place, the future's span would not be `err`'s.
    // The value is named at `err`, both where it is bound and where it is handed to the check,
    // so that the check's error is shown there alone.
    const TokenTree scrutinee = TokenTree::ident("__match_scrutinee", ev.err_at);
    TokenStream body;
    tmpl_into(body, QV_TMPL("let #scrutinee = async move #block.await;"),
              {{"scrutinee", scrutinee}, {"block", block}}, block_span);
    result_match_into(body, TokenStream{scrutinee}, ev, block_span);
    TokenStream out = tmpl(QV_TMPL("async move"), {}, block_span);
    out.push(TokenTree::group(Delimiter::Brace, std::move(body), block_span));
    return out;
  }
  if (ev.ret) {
    return tmpl(QV_TMPL("async move { let #x = async move #block.await; #return_event; #x }"),
                {{"x", ev.x}, {"block", block}, {"return_event", *ev.ret}}, block_span);
  }
  return tmpl(QV_TMPL("async move #block"), {{"block", block}}, block_span);
}

TokenStream async_shape(const TokenTree& block, const SpanParts& parts, const Events& ev,
                        TokenStream head, TokenStream* span_statement) {
  // The span always exists; the future is wrapped only when the span is enabled. It is a
  // plain call where the values only read places: cheaper to check than the macro.
  const TokenStream span =
      parts.direct.empty()
          ? parts.span
          : tmpl(QV_TMPL("::quorvel::__private::make_span(#direct)"), {{"direct", parts.direct}});
  tmpl_into(span_statement ? *span_statement : head, QV_TMPL("let __quorvel_attr_span = #span;"),
            {{"span", span}});
  TokenStream fut = future(block, ev, block.span());
  if (parts.follows_from.empty()) {
    // Wrapped whatever the span: a disabled span's wrapper enters nothing, and one `.await`
    // instead of two costs the compiler about 0.65 M instructions less per function to check
    // (a few more per call unoptimised, bench/runtime). The causes are only recorded on a span
    // that is enabled, which needs the test.
    tmpl_into(head,
              QV_TMPL("let __quorvel_instrument_future = #future;"
                      " ::quorvel::Instrument::instrument(__quorvel_instrument_future, "
                      "__quorvel_attr_span).await"),
              {{"future", fut}});
    return head;
  }
  tmpl_into(head,
            QV_TMPL("let __quorvel_instrument_future = #future;"
                    " if !__quorvel_attr_span.is_disabled() {"
                    " #follows_from"
                    " ::quorvel::Instrument::instrument(__quorvel_instrument_future, "
                    "__quorvel_attr_span).await"
                    " } else { __quorvel_instrument_future.await }"),
            {{"future", fut}, {"follows_from", parts.follows_from}});
  return head;
}

// The guard owns the span and lives to the end of the enclosing block, keeping the span
// entered while the body runs; no span is built when the level is disabled. One local, always
// initialised, costs the compiler far less to check than a span and a guard borrowing it
// declared without values and assigned behind the test (about 0.3 M instructions per
// function), and where every value only reads a place the test and the span are one call
// (as much again): the same span, entered and exited at the same points, dropped after the exit.
// The runtime has no log bridge (its `if_log_enabled!` always takes the `else`), so the level
// test stands alone, and it is the function the runtime's `level_enabled!` expands to.
void guard_into(TokenStream& out, const SpanParts& parts) {
  if (!parts.direct.empty() && parts.follows_from.empty()) {
    tmpl_into(out, QV_TMPL("let __quorvel_attr_guard = ::quorvel::__private::enter_span(#direct);"),
              {{"direct", parts.direct}});
    return;
  }
  TokenStream entered;
  if (parts.follows_from.empty()) {
    tmpl_into(entered, QV_TMPL("::quorvel::__private::Guard::enter(#span)"),
              {{"span", parts.span}});
  } else {
    tmpl_into(entered,
              QV_TMPL("{ let __quorvel_attr_span = #span; #follows_from"
                      " ::quorvel::__private::Guard::enter(__quorvel_attr_span) }"),
              {{"span", parts.span}, {"follows_from", parts.follows_from}});
  }
  tmpl_into(out,
            QV_TMPL("let __quorvel_attr_guard = if ::quorvel::__private::level_enabled(#level) {"
                    " #entered } else { ::quorvel::__private::Guard::NONE };"),
            {{"level", parts.level}, {"entered", entered}});
}

// The guard opens every shape, after the head: each part is expanded in place, at the end of
// the stream it belongs to.
TokenStream sync_shape(const TokenTree& block, const SpanParts& parts, const Events& ev,
                       TokenStream head) {
  const Span block_span = block.span();
  if (!ev.error && !ev.ret) {
    // `{ #guard #block }`. No lint levels of its own: a user's `forbid` would refuse them, and
    // the guard's `if` and the block after it are the expansion's, which clippy leaves alone.
    // The block gen_function builds on the call site, whose contents end in the body's braces,
    // goes in as its contents, after the guard in the function's own braces: two blocks fewer
    // to check, and the same drops in the same order (the guard and the span last, the body's
    // tail by the rules of its braces' edition).
    if (block_span.is_call_site()) {
      guard_into(head, parts);
      head.append(block.stream());
      return head;
    }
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
  if (ev.error) {
    // The call stands at `err` too, as the check it is handed to: its error is shown there alone.
    result_match_into(head,
                      tmpl(QV_TMPL("::quorvel::__private::call_once(#closure)"),
                           {{"closure", closure}}, ev.err_at),
                      ev, block_span);
  } else {
    tmpl_into(head,
              QV_TMPL("let #x = ::quorvel::__private::call_once(#closure); #return_event; #x"),
              {{"x", ev.x}, {"closure", closure}, {"return_event", *ev.ret}}, block_span);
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
  const Span block_span = block.span();
  ev.err_at = args.err_event ? args.err_event->keyword : block_span;
  ev.x = TokenTree::ident("x", args.ret_event ? args.ret_event->keyword : ev.err_at);
  ev.e = TokenTree::ident("e", ev.err_at);
  if (args.err_event) ev.error = error_event(*args.err_event, target, ev.e);
  if (args.ret_event) ev.ret = return_event(*args.ret_event, args.level(), target, ev.x);

  return is_async ? async_shape(block, parts, ev, std::move(head), span_statement)
                  : sync_shape(block, parts, ev, std::move(head));
}

}  // namespace qv::expand
