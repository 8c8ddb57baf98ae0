//! `#[instrument]` on `async fn`s: the span is entered on every poll of the body's future.

use std::fmt;

use quorvel::recording::Recorder;
use quorvel::{instrument, Level};
use test_suite::{block_on, yield_times};

#[instrument]
async fn polled(times: usize) -> usize {
    yield_times(times).await;
    quorvel::event!(Level::INFO, done = true);
    times
}

#[test]
fn the_span_is_entered_and_exited_on_each_poll() {
    let rec = Recorder::new();
    assert_eq!(rec.run(|| block_on(polled(2))), 2);
    rec.assert_lines(&[
        "new polled{times=2}",
        "enter polled",
        "exit polled",
        "enter polled",
        "exit polled",
        "enter polled",
        "event[INFO] polled: done=true",
        "exit polled",
        "close polled",
    ]);
}

#[test]
fn a_disabled_async_span_still_runs_the_body() {
    assert_eq!(block_on(polled(1)), 1);
    let rec = Recorder::with_max_level(Level::ERROR);
    assert_eq!(rec.run(|| block_on(polled(1))), 1);
    rec.assert_empty();
}

#[derive(Debug)]
struct Oops;

impl fmt::Display for Oops {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("oops")
    }
}

#[instrument(ret, err)]
async fn fetch(id: u32) -> Result<u32, Oops> {
    yield_times(1).await;
    if id == 0 {
        return Err(Oops);
    }
    Ok(id * 2)
}

#[instrument(ret(Display), level = "debug")]
async fn name(id: u32) -> String {
    format!("item-{id}")
}

#[instrument(err(Debug))]
async fn check(ok: bool) -> Result<(), Oops> {
    if ok {
        Ok(())
    } else {
        Err(Oops)
    }
}

#[test]
fn ret_and_err_events_come_from_inside_the_span() {
    let rec = Recorder::new();
    rec.run(|| {
        assert_eq!(block_on(fetch(4)).unwrap(), 8);
        assert!(block_on(fetch(0)).is_err());
        assert_eq!(block_on(name(1)), "item-1");
        assert!(block_on(check(true)).is_ok());
        assert!(block_on(check(false)).is_err());
    });
    let events: Vec<(Level, String, Option<String>)> = rec
        .events()
        .into_iter()
        .map(|e| (e.level, e.fields, e.span))
        .collect();
    let expected: Vec<(Level, &str, &str)> = vec![
        (Level::INFO, "return=8", "fetch"),
        (Level::ERROR, "error=oops", "fetch#2"),
        (Level::DEBUG, "return=item-1", "name"),
        (Level::ERROR, "error=Oops", "check#2"),
    ];
    let expected: Vec<(Level, String, Option<String>)> = expected
        .into_iter()
        .map(|(l, f, s)| (l, f.to_string(), Some(s.to_string())))
        .collect();
    assert_eq!(events, expected);
}

#[instrument(parent = None, follows_from = causes, skip(causes))]
async fn detached(causes: Vec<Option<quorvel::Id>>) {
    yield_times(1).await;
}

#[test]
fn an_async_root_span_with_causes() {
    let rec = Recorder::new();
    rec.run(|| {
        let cause = quorvel::span!(Level::INFO, "cause");
        let outer = quorvel::span!(Level::INFO, "outer");
        outer.in_scope(|| block_on(detached(vec![cause.id()])));
    });
    assert_eq!(rec.parent_of("detached"), None);
    assert_eq!(rec.span("detached").follows_from, ["cause"]);
}

struct Client {
    base: u32,
}

impl Client {
    #[instrument(skip(self), fields(base = self.base))]
    async fn get(&self, key: u32) -> u32 {
        yield_times(1).await;
        self.base + key
    }
}

#[test]
fn an_async_method_records_fields_from_self() {
    let rec = Recorder::new();
    let client = Client { base: 10 };
    assert_eq!(rec.run(|| block_on(client.get(5))), 15);
    assert_eq!(rec.span("get").fields, "key=5, base=10");
}

// Unit values through `ret` and `err`, also in a boxed future written by hand: the generated
// code must stay clippy-clean when the user's braces lend it their span.
#[instrument(ret)]
async fn unit() {}

#[derive(Debug)]
struct Boxed;

impl Boxed {
    #[instrument(ret, err)]
    #[allow(clippy::type_complexity)]
    fn run(
        &self,
        fail: bool,
    ) -> std::pin::Pin<Box<dyn std::future::Future<Output = Result<(), Oops>> + Send + '_>> {
        Box::pin(async move {
            yield_times(1).await;
            if fail {
                Err(Oops)
            } else {
                Ok(())
            }
        })
    }
}

#[test]
fn unit_values_and_a_boxed_future() {
    let rec = Recorder::new();
    rec.run(|| {
        block_on(unit());
        assert!(block_on(Boxed.run(false)).is_ok());
        assert!(block_on(Boxed.run(true)).is_err());
    });
    let events: Vec<(String, Option<String>)> = rec
        .events()
        .into_iter()
        .map(|e| (e.fields, e.span))
        .collect();
    assert_eq!(
        events,
        [
            ("return=()".to_string(), Some("unit".to_string())),
            ("return=()".to_string(), Some("run".to_string())),
            ("error=oops".to_string(), Some("run#2".to_string())),
        ]
    );
    assert_eq!(rec.span("run").fields, "self=Boxed, fail=false");
}
