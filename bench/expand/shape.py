#!/usr/bin/env python3
"""Hand-edits of the pre-expanded crate (d), one piece of the generated shape at a time, to see
what each piece costs `cargo check`:

    shape.py IN OUT VARIANT

| variant | the edit | same meaning? |
| --- | --- | --- |
| no_hint | the return-type hint (`#[allow(..)] if false { let __quorvel_attr_fake_return: T = loop {}; return ..; }`) removed | no: the hint is what types the body |
| hint_no_lints | the hint's `#[allow(..)]` list removed | no: lints would fire |
| no_lints | every `#[allow(..)]`/`#[warn(..)]` the macro writes removed | no |
| no_if_log | `::quorvel::if_log_enabled!(L, { true } else { false })` replaced by `false` | yes, with this runtime |
| no_closure | `(move || BLOCK)()` (sync `ret`/`err`) replaced by `BLOCK` | no: a `return` would skip the event |
| no_inner_future | `async move { .. async move BLOCK.await .. }` (async `ret`/`err`) without the inner future | no, for the same reason |
| one_await | the async wrapper's `if !span.is_disabled() { instrument(fut, span).await } else { fut.await }` as `instrument(fut, span).await` | yes where there is no `follows_from` (none in gen.py's crate) |
| no_span_event | every `span!` replaced by a disabled span, every `event!` by `()` | no: the floor |
| cfg_lints | each lint list split: the compiler's own lints stay, the `clippy::` ones and `unknown_lints` (there for older clippy) move into `#[cfg_attr(clippy, ...)]` (clippy sets `--cfg clippy`) | yes |
| all_same | no_if_log, one_await and cfg_lints together | yes |
"""
import re
import sys

LINTS = re.compile(r"#\[(allow|warn)\(\s*(unknown_lints|clippy::)[^\]]*\)\]\s*")
HINT_LINTS = re.compile(r"#\[allow\(\s*unknown_lints,[^\]]*\)\]\s*(?=if false \{\s*let __quorvel_attr_fake_return)")
HINT = re.compile(
    r"#\[allow\(\s*unknown_lints,[^\]]*\)\]\s*if false \{\s*let __quorvel_attr_fake_return[^;]*;\s*"
    r"return __quorvel_attr_fake_return;\s*\}")
WRAPPER = re.compile(
    r"if !__quorvel_attr_span\.is_disabled\(\) \{\s*::quorvel::Instrument::instrument\("
    r"__quorvel_instrument_future, __quorvel_attr_span\)\s*\.await\s*\} else \{\s*"
    r"__quorvel_instrument_future\.await\s*\}")


def split_lints(m):
    kind, names = m.group(1), [n.strip() for n in m.group(2).split(",") if n.strip()]
    own = [n for n in names if not n.startswith("clippy::") and n != "unknown_lints"]
    tool = [n for n in names if n not in own]
    out = f"#[{kind}({', '.join(own)})] " if own else ""
    if tool:
        out += f"#[cfg_attr(clippy, {kind}({', '.join(tool)}))] "
    return out


LIST = re.compile(r"#\[(allow|warn)\(((?:\s*(?:unknown_lints|unreachable_code|clippy::\w+)\s*,?)+)\)\]\s*")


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


def replace_calls(src, name, text):
    """Every `::quorvel::NAME!(..)` becomes `text`."""
    out, i, head = [], 0, f"::quorvel::{name}!("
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
    if variant == "hint_no_lints":
        return HINT_LINTS.sub("", src)
    if variant == "no_lints":
        return LINTS.sub("", src)
    if variant == "no_if_log":
        return replace_calls(src, "if_log_enabled", "false")
    if variant == "no_closure":
        return unwrap(src, "(move || {", ")()")
    if variant == "no_inner_future":
        return unwrap(src, "async move {", ".await")
    if variant == "one_await":
        return WRAPPER.sub(
            "::quorvel::Instrument::instrument(__quorvel_instrument_future, __quorvel_attr_span).await", src)
    if variant == "no_span_event":
        return replace_calls(replace_calls(src, "span", "::quorvel::Span::none()"), "event", "()")
    if variant == "cfg_lints":
        return LIST.sub(split_lints, src)
    if variant == "all_same":
        return edit(edit(edit(src, "no_if_log"), "one_await"), "cfg_lints")
    raise SystemExit(f"unknown variant {variant}")


if __name__ == "__main__":
    src = open(sys.argv[1]).read()
    out = edit(src, sys.argv[3])
    if out == src:
        raise SystemExit(f"{sys.argv[3]}: nothing changed")
    open(sys.argv[2], "w").write(out)
