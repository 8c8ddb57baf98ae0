#!/usr/bin/env python3
"""Hand-edits of the pre-expanded crate (d), one piece of the generated shape at a time, to see
what each piece costs `cargo check`:

    shape.py IN OUT VARIANT

| variant | the edit | same meaning? |
| --- | --- | --- |
| no_hint | the return-type hint (`if false { return ::quorvel::__private::fake_return::<T>(); }`) removed | no: the hint is what types a closure's or a future's body |
| no_if_log | `|| ::quorvel::if_log_enabled!(L, { true } else { false })` removed | yes, with this runtime |
| no_closure | `::quorvel::__private::call_once(move || BLOCK)` (sync `ret`/`err`) replaced by `BLOCK` | no: a `return` would skip the event |
| no_inner_future | `async move { .. async move BLOCK.await .. }` (async `ret`/`err`) without the inner future | no, for the same reason |
| one_await | the async wrapper's `if !span.is_disabled() { instrument(fut, span).await } else { fut.await }` as `instrument(fut, span).await` | yes where there is no `follows_from` (none in gen.py's crate) |
| no_checks | every diagnostic check `::quorvel::__private::Check::check(&v)` replaced by `&v` | no: the errors would lose their place and text |
| no_cfg_all | the `#[cfg(all())]` on the body's block removed | no: the compiler would lint braces around a body's value |
| no_warnings | the empty warnings block `{}` removed | yes (an empty block statement) |
| no_span_event | every span (`span!`, `make_span`) replaced by a disabled one, every guard (`enter_span`) by a guard of none, every event (`event!`, `emit_event`) by `()` | no: the floor |
| all_same | no_if_log, one_await and no_warnings together | yes |

The macro now writes what no_if_log, one_await and no_warnings make (and the hint only where a
closure, a future or an `impl Trait` needs it): those variants find nothing to change in its
current expansion, and shape.sh leaves them out by default.
"""
import re
import sys

HINT = re.compile(r"if false \{\s*return ::quorvel::__private::fake_return::<.*?>\(\);\s*\}\s*", re.S)
IF_LOG = re.compile(r"\s*\|\|\s*IF_LOG_GONE")
CHECK = re.compile(r"::quorvel::__private::(?:Param|Ret|Err|Field)(?:Debug|Display)::\w+\(")
PARAM_CHECK = re.compile(
    r"::quorvel::(?:field|__private)::debug\(::quorvel::__private::ParamDebug::param_debug\((&\w+)\)\)")
EVENT_CHECK = re.compile(r"([?%]) ::quorvel::__private::(?:Ret|Err)(?:Debug|Display)::\w+\(&(\w+)\)")
# The same as the macro writes it now: `= ::quorvel::__private::debug(CHECK(&x))` for `= ?x`.
EVENT_CHECK_NOW = re.compile(
    r"= ::quorvel::__private::(debug|display)\(::quorvel::__private::(?:Ret|Err)(?:Debug|Display)::\w+\(&(\w+)\)\)")
WARNINGS = re.compile(r"(?<=\{)\s*\{\}(?=\s)")
WRAPPER = re.compile(
    r"if !__quorvel_attr_span\.is_disabled\(\) \{\s*::quorvel::Instrument::instrument\("
    r"__quorvel_instrument_future, __quorvel_attr_span\)\s*\.await\s*\} else \{\s*"
    r"__quorvel_instrument_future\.await\s*\}")


def close(src, i):
    """Index just past the group that opens at src[i]."""
    depth = 0
    while True:
        c = src[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                return i + 1
        elif c == '"':
            i += 1
            while src[i] != '"':
                i += 2 if src[i] == "\\" else 1
        i += 1


def replace_calls(src, name, text, head=None):
    """Every `::quorvel::NAME!(..)` (or `HEAD(..)`) becomes `text`."""
    out, i, head = [], 0, head or f"::quorvel::{name}!("
    while (j := src.find(head, i)) >= 0:
        out.append(src[i:j] + text)
        i = close(src, j + len(head) - 1)
    return "".join(out) + src[i:]


def unwrap(src, head, tail):
    """`head BLOCK tail` becomes `BLOCK`, BLOCK being the brace group after `head`."""
    out, i = [], 0
    while (j := src.find(head, i)) >= 0:
        b = src.index("{", j + len(head) - 1)
        e = close(src, b)
        m = re.compile(r"\s*" + re.escape(tail)).match(src, e)
        if not m:
            out.append(src[i:j + len(head)])
            i = j + len(head)
            continue
        out.append(src[i:j] + src[b:e])
        i = m.end()
    return "".join(out) + src[i:]


def edit(src, variant):
    if variant == "no_hint":
        return HINT.sub("", src)
    if variant == "no_if_log":
        return IF_LOG.sub("", replace_calls(src, "if_log_enabled", "IF_LOG_GONE"))
    if variant == "no_closure":
        return unwrap(src, "::quorvel::__private::call_once(move || {", ")")
    if variant == "no_inner_future":
        return unwrap(src, "async move {", ".await")
    if variant == "one_await":
        return WRAPPER.sub(
            "::quorvel::Instrument::instrument(__quorvel_instrument_future, __quorvel_attr_span).await", src)
    if variant == "no_checks":
        # As before the checks: `debug(&v)` for a parameter, `?x` in an event, `(expr)` in a field.
        src = PARAM_CHECK.sub(r"::quorvel::field::debug(\1)", src)
        src = EVENT_CHECK.sub(r"\1\2", src)
        src = EVENT_CHECK_NOW.sub(lambda m: "= " + {"debug": "?", "display": "%"}[m.group(1)] + m.group(2), src)
        out, i = [], 0
        while (m := CHECK.search(src, i)):
            e = close(src, m.end() - 1)
            out.append(src[i:m.start()] + src[m.end():e - 1])
            i = e
        return "".join(out) + src[i:]
    if variant == "no_cfg_all":
        return src.replace("#[cfg(all())]", "")
    if variant == "no_warnings":
        return WARNINGS.sub("", src)
    if variant == "no_span_event":
        src = replace_calls(replace_calls(src, "span", "::quorvel::Span::none()"), "event", "()")
        for call, text in [("enter_span", "::quorvel::__private::Guard::NONE"),
                           ("make_span", "::quorvel::Span::none()"), ("emit_event", "()")]:
            src = replace_calls(src, None, text, f"::quorvel::__private::{call}(")
        return src
    if variant == "all_same":
        return edit(edit(edit(src, "no_if_log"), "one_await"), "no_warnings")
    raise SystemExit(f"unknown variant {variant}")


if __name__ == "__main__":
    src = open(sys.argv[1]).read()
    out = edit(src, sys.argv[3])
    if out == src:
        raise SystemExit(f"{sys.argv[3]}: nothing changed")
    open(sys.argv[2], "w").write(out)
