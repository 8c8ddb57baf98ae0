//! The runtime accepts exactly the code that `#[instrument]` writes. Each function here is
//! written out by hand the way the attribute expands it, and runs under the recording
//! collector. Clippy runs over this file with `-D warnings`, so the shapes must also be
//! warning-free, whether or not the span and guard are used after they are assigned.

// The always-true `#[cfg(all())]` on a body is the attribute's, which clippy leaves alone in
// its expansion; written out by hand, clippy would ask for it to go.
#![allow(clippy::non_minimal_cfg)]

use std::fmt;

use quorvel::recording::Recorder;
use quorvel::Level;
use test_suite::{block_on, yield_times};

// #[instrument(fields(extra))] fn sum(a: u8, v: Vec<u8>) -> usize
fn sum(a: u8, v: Vec<u8>) -> usize {
    let __quorvel_attr_span;
    let __quorvel_attr_guard;
    if ::quorvel::__private::level_enabled(::quorvel::Level::INFO) {
        __quorvel_attr_span = ::quorvel::span!(target: module_path!(), ::quorvel::Level::INFO, "sum", a = a, v = ::quorvel::__private::debug(::quorvel::__private::ParamDebug::param_debug(&v)), extra = ::quorvel::field::Empty,);
        __quorvel_attr_guard = __quorvel_attr_span.enter();
    }
    #[cfg(all())]
    {
        quorvel::event!(Level::INFO, len = v.len());
        v.iter().map(|b| *b as usize).sum::<usize>() + a as usize
    }
}

// #[instrument(level = Level::DEBUG, follows_from = causes, skip(causes))]
fn caused(causes: Vec<quorvel::Span>) {
    let __quorvel_attr_span;
    let __quorvel_attr_guard;
    if ::quorvel::__private::level_enabled(Level::DEBUG) {
        __quorvel_attr_span = ::quorvel::span!(target: module_path!(), Level::DEBUG, "caused",);
        for cause in causes {
            __quorvel_attr_span.follows_from(cause);
        }
        __quorvel_attr_guard = __quorvel_attr_span.enter();
    }
    #[cfg(all())]
    {}
}

#[derive(Debug)]
struct Oops;

impl fmt::Display for Oops {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("oops")
    }
}

const CHECK: &str = "check";
const QUIET: Level = Level::WARN;

// #[instrument(name = CHECK, target = "app", level = QUIET, ret, err)]
fn check(n: i64) -> Result<i64, Oops> {
    let __quorvel_attr_span;
    let __quorvel_attr_guard;
    if ::quorvel::__private::level_enabled(QUIET) {
        __quorvel_attr_span = ::quorvel::span!(target: "app", QUIET, CHECK, n = n,);
        __quorvel_attr_guard = __quorvel_attr_span.enter();
    }
    match ::quorvel::__private::call_once(move || {
        if n < 0 {
            return Err(Oops);
        }
        Ok(n * 2)
    }) {
        ::core::result::Result::Ok(x) => {
            ::quorvel::event!(target: "app", QUIET, return = ::quorvel::__private::debug(::quorvel::__private::RetDebug::ret_debug(&x)));
            ::core::result::Result::Ok(x)
        }
        ::core::result::Result::Err(e) => {
            ::quorvel::event!(target: "app", ::quorvel::Level::ERROR, error = ::quorvel::__private::display(::quorvel::__private::ErrDisplay::err_display(&e)));
            ::core::result::Result::Err(e)
        }
    }
}

// #[instrument(ret(Display), err(Debug, level = "warn"))] on a function returning a value only.
fn shown(s: &str) -> String {
    let __quorvel_attr_span;
    let __quorvel_attr_guard;
    if ::quorvel::__private::level_enabled(::quorvel::Level::INFO) {
        __quorvel_attr_span =
            ::quorvel::span!(target: module_path!(), ::quorvel::Level::INFO, "shown", s = s,);
        __quorvel_attr_guard = __quorvel_attr_span.enter();
    }
    let x = ::quorvel::__private::call_once(move || format!("<{s}>"));
    ::quorvel::event!(target: module_path!(), ::quorvel::Level::INFO, return = ::quorvel::__private::display(::quorvel::__private::RetDisplay::ret_display(&x)));
    x
}

// #[instrument(err(Debug, level = "warn"))]
fn parse(text: &str) -> Result<u8, std::num::ParseIntError> {
    let __quorvel_attr_span;
    let __quorvel_attr_guard;
    if ::quorvel::__private::level_enabled(::quorvel::Level::INFO) {
        __quorvel_attr_span =
            ::quorvel::span!(target: module_path!(), ::quorvel::Level::INFO, "parse", text = text,);
        __quorvel_attr_guard = __quorvel_attr_span.enter();
    }
    match ::quorvel::__private::call_once(move || text.parse::<u8>()) {
        ::core::result::Result::Ok(x) => ::core::result::Result::Ok(x),
        ::core::result::Result::Err(e) => {
            ::quorvel::event!(target: module_path!(), ::quorvel::Level::WARN, error = ::quorvel::__private::debug(::quorvel::__private::ErrDebug::err_debug(&e)));
            ::core::result::Result::Err(e)
        }
    }
}

#[test]
fn a_synchronous_body_runs_inside_its_span() {
    let rec = Recorder::new();
    assert_eq!(rec.run(|| sum(1, vec![2, 3])), 6);
    rec.assert_lines(&[
        "new sum{a=1, v=[2, 3]}",
        "enter sum",
        "event[INFO] sum: len=2",
        "exit sum",
        "close sum",
    ]);
    assert_eq!(rec.span("sum").declared, ["a", "v", "extra"]);
}

#[test]
fn a_disabled_synchronous_span_is_never_created() {
    // No collector at all, and a collector that does not want the level.
    assert_eq!(sum(1, vec![1]), 2);
    let rec = Recorder::with_max_level(Level::ERROR);
    assert_eq!(rec.run(|| check(2).unwrap()), 4);
    rec.run(|| caused(Vec::new()));
    rec.assert_empty();
}

#[test]
fn follows_from_runs_between_creation_and_entry() {
    let rec = Recorder::new();
    rec.run(|| {
        let causes = vec![
            quorvel::span!(Level::INFO, "a"),
            quorvel::span!(Level::INFO, "b"),
        ];
        caused(causes);
    });
    rec.assert_lines(&[
        "new a{}",
        "new b{}",
        "new caused{}",
        "follows caused <- a",
        "close a",
        "follows caused <- b",
        "close b",
        "enter caused",
        "exit caused",
        "close caused",
    ]);
    assert_eq!(rec.span("caused").level, Level::DEBUG);
}

#[test]
fn return_and_error_events_are_emitted_inside_the_span() {
    let rec = Recorder::new();
    rec.run(|| {
        assert_eq!(check(4).unwrap(), 8);
        assert!(check(-1).is_err());
        assert_eq!(shown("a"), "<a>");
        assert!(parse("300").is_err());
    });
    rec.assert_lines(&[
        "new check{n=4}",
        "enter check",
        "event[WARN] check: return=8",
        "exit check",
        "close check",
        "new check#2{n=-1}",
        "enter check#2",
        "event[ERROR] check#2: error=oops",
        "exit check#2",
        "close check#2",
        r#"new shown{s="a"}"#,
        "enter shown",
        "event[INFO] shown: return=<a>",
        "exit shown",
        "close shown",
        r#"new parse{text="300"}"#,
        "enter parse",
        "event[WARN] parse: error=ParseIntError { kind: PosOverflow }",
        "exit parse",
        "close parse",
    ]);
    let targets: Vec<&str> = rec.events().iter().map(|e| e.target).collect();
    assert_eq!(targets, ["app", "app", module_path!(), module_path!()]);
}

// #[instrument(name = "load", parent = None, target = "db", level = "debug", ret)]
async fn load(id: u32) -> u32 {
    let __quorvel_attr_span =
        ::quorvel::span!(target: "db", parent: None, ::quorvel::Level::DEBUG, "load", id = id,);
    let __quorvel_instrument_future = async move {
        let x = async move {
            yield_times(2).await;
            quorvel::event!(Level::INFO, step = "after yields");
            id + 1
        }
        .await;
        ::quorvel::event!(target: "db", ::quorvel::Level::DEBUG, return = ::quorvel::__private::debug(::quorvel::__private::RetDebug::ret_debug(&x)));
        x
    };
    ::quorvel::Instrument::instrument(__quorvel_instrument_future, __quorvel_attr_span).await
}

// #[instrument(err, follows_from = causes, skip(causes))]
async fn store(causes: Vec<Option<quorvel::Id>>, ok: bool) -> Result<(), Oops> {
    let __quorvel_attr_span =
        ::quorvel::span!(target: module_path!(), ::quorvel::Level::INFO, "store", ok = ok,);
    let __quorvel_instrument_future = async move {
        match async move {
            if ok {
                Ok(())
            } else {
                Err(Oops)
            }
        }
        .await
        {
            ::core::result::Result::Ok(x) => ::core::result::Result::Ok(x),
            ::core::result::Result::Err(e) => {
                ::quorvel::event!(target: module_path!(), ::quorvel::Level::ERROR, error = ::quorvel::__private::display(::quorvel::__private::ErrDisplay::err_display(&e)));
                ::core::result::Result::Err(e)
            }
        }
    };
    if !__quorvel_attr_span.is_disabled() {
        for cause in causes {
            __quorvel_attr_span.follows_from(cause);
        }
        ::quorvel::Instrument::instrument(__quorvel_instrument_future, __quorvel_attr_span).await
    } else {
        __quorvel_instrument_future.await
    }
}

#[test]
fn an_async_body_is_inside_its_span_on_every_poll() {
    let rec = Recorder::new();
    let outer = rec.run(|| quorvel::span!(Level::INFO, "outer"));
    let n = rec.run(|| outer.in_scope(|| block_on(load(1))));
    assert_eq!(n, 2);
    rec.assert_lines(&[
        "new outer{}",
        "enter outer",
        "new load{id=1}",
        "enter load",
        "exit load",
        "enter load",
        "exit load",
        "enter load",
        "event[INFO] load: step=\"after yields\"",
        "event[DEBUG] load: return=2",
        "exit load",
        "close load",
        "exit outer",
    ]);
    assert_eq!(rec.span("load").parent, None, "parent = None makes a root");
    assert_eq!(rec.span("load").target, "db");
}

#[test]
fn an_async_error_event_and_follows_from() {
    let rec = Recorder::new();
    rec.run(|| {
        let cause = quorvel::span!(Level::INFO, "cause");
        assert!(block_on(store(vec![cause.id()], true)).is_ok());
        assert!(block_on(store(vec![cause.id(), None], false)).is_err());
    });
    let lines = rec.lines();
    assert!(
        lines.contains(&"follows store <- cause".into()),
        "{lines:#?}"
    );
    assert!(
        lines.contains(&"follows store#2 <- cause".into()),
        "{lines:#?}"
    );
    assert!(
        lines.contains(&"event[ERROR] store#2: error=oops".into()),
        "{lines:#?}"
    );
    // A disabled async span still runs the body, without wrapping it.
    assert!(block_on(store(Vec::new(), false)).is_err());
    assert_eq!(block_on(load(5)), 6);
}

// What the async-trait macro makes of an `async fn` in a trait impl, with the instrumentation
// moved into the boxed future: the span travels in a `Send` future across threads.
#[async_trait::async_trait]
trait Store {
    async fn get(&self, key: u32) -> u32;
}

#[derive(Debug)]
struct Memory {
    base: u32,
}

#[async_trait::async_trait]
impl Store for Memory {
    async fn get(&self, key: u32) -> u32 {
        let __quorvel_attr_span = ::quorvel::span!(target: module_path!(), ::quorvel::Level::INFO, "get", store = ::quorvel::__private::debug(::quorvel::__private::ParamDebug::param_debug(&self)), key = key,);
        let __quorvel_instrument_future = async move {
            yield_times(1).await;
            self.base + key
        };
        ::quorvel::Instrument::instrument(__quorvel_instrument_future, __quorvel_attr_span).await
    }
}

#[test]
fn an_async_trait_body_is_instrumented_inside_the_boxed_future() {
    let rec = Recorder::new();
    let store = Memory { base: 10 };
    let future = rec.run(|| store.get(5));
    let rec2 = rec.clone();
    let value = std::thread::scope(|s| s.spawn(move || rec2.run(|| block_on(future))).join());
    assert_eq!(value.unwrap(), 15);
    rec.assert_lines(&[
        "new get{store=Memory { base: 10 }, key=5}",
        "enter get",
        "exit get",
        "enter get",
        "exit get",
        "close get",
    ]);
}

// Every parameter type that `#[instrument]` records by value, written `name = name` as the
// attribute writes it: each must be accepted as it is, references included.
#[allow(clippy::too_many_arguments)]
fn by_value(
    b: bool,
    i: i8,
    u: u128,
    f: f32,
    s: &str,
    owned: String,
    borrowed: &mut String,
    nested: &&str,
    nz: std::num::NonZeroU32,
    w: std::num::Wrapping<u8>,
    wv: std::num::Wrapping<Vec<u8>>,
    size: usize,
) {
    let __quorvel_attr_span;
    let __quorvel_attr_guard;
    if ::quorvel::__private::level_enabled(::quorvel::Level::INFO) {
        __quorvel_attr_span = ::quorvel::span!(target: module_path!(), ::quorvel::Level::INFO, "by_value", b = b, i = i, u = u, f = f, s = s, owned = owned, borrowed = borrowed, nested = nested, nz = nz, w = w, wv = wv, size = size,);
        __quorvel_attr_guard = __quorvel_attr_span.enter();
    }
    #[cfg(all())]
    {
        borrowed.push('!');
    }
}

#[test]
fn every_by_value_type_is_recorded_as_itself() {
    let rec = Recorder::new();
    let mut text = String::from("m");
    rec.run(|| {
        by_value(
            true,
            -8,
            u128::MAX,
            0.5,
            "s",
            "o".into(),
            &mut text,
            &"n",
            std::num::NonZeroU32::new(4).unwrap(),
            std::num::Wrapping(255),
            std::num::Wrapping(vec![1]),
            9,
        )
    });
    assert_eq!(text, "m!");
    assert_eq!(
        rec.span("by_value").fields,
        r#"b=true, i=-8, u=340282366920938463463374607431768211455, f=0.5, s="s", owned="o", borrowed="m", nested="n", nz=4, w=255, wv=[1], size=9"#
    );
}
