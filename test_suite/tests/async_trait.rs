//! `#[instrument]` on methods that do their work in the future they return: written by the
//! async-trait macro, and by hand in the shapes such macros write. The span must cover the
//! work inside the future, and the outer method must create no span of its own.

use std::fmt;
use std::future::Future;
use std::pin::Pin;

use async_trait::async_trait;
use quorvel::recording::Recorder;
use quorvel::{instrument, Level};
use test_suite::{block_on, yield_times};

#[derive(Debug)]
struct Widget {
    id: u32,
}

#[derive(Debug)]
struct Oops;

impl fmt::Display for Oops {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("oops")
    }
}

trait Named {
    const KIND: &'static str;
}

impl Named for Widget {
    const KIND: &'static str = "widget";
}

#[async_trait]
trait Store {
    async fn load(&self, key: u32) -> u32;
    async fn save(&self, value: u32) -> Result<u32, Oops>;
}

#[async_trait]
impl Store for Widget {
    #[instrument(fields(id = self.id), ret)]
    async fn load(&self, key: u32) -> u32 {
        yield_times(2).await;
        quorvel::event!(Level::INFO, step = "loaded");
        self.id + key
    }

    #[instrument(skip(self), err, level = "debug")]
    async fn save(&self, value: u32) -> Result<u32, Oops> {
        yield_times(1).await;
        if value == 0 {
            Err(Oops)
        } else {
            Ok(value + self.id)
        }
    }
}

impl Widget {
    // By hand, the shape async-trait writes today.
    #[instrument(ret)]
    fn measure(&self) -> Pin<Box<dyn Future<Output = u32> + Send + '_>> {
        Box::pin(async move {
            yield_times(1).await;
            self.id * 2
        })
    }

    // By hand, the shape older macros wrote: an inner `async fn` taking `_self`. `self` and
    // `Self` in the field values must come out as `_self` and `Widget`, or this would not
    // compile: the inner function has neither.
    #[instrument(skip(x), fields(id = self.id, kind = <Self as Named>::KIND))]
    fn describe(&self, x: u32) -> Pin<Box<dyn Future<Output = u32> + Send + '_>> {
        async fn __describe(_self: &Widget, x: u32) -> u32 {
            yield_times(1).await;
            quorvel::event!(Level::INFO, inside = true);
            _self.id + x
        }
        Box::pin(__describe(self, x))
    }

    // A bare `async` block: `move` is added, so the block may use `self` past the call.
    #[instrument]
    fn ping(&self) -> impl Future<Output = u32> + '_ {
        async { self.id }
    }
}

#[test]
fn async_trait_method_is_instrumented_where_its_work_runs() {
    let rec = Recorder::new();
    let widget = Widget { id: 7 };
    // Building the future only creates the span (its fields read the parameters as they are
    // at the call); the outer method is not entered, the span runs with the future.
    let future = rec.run(|| widget.load(3));
    rec.assert_lines(&["new load{self=Widget { id: 7 }, key=3, id=7}"]);
    assert_eq!(rec.run(|| block_on(future)), 10);
    rec.assert_lines(&[
        "new load{self=Widget { id: 7 }, key=3, id=7}",
        "enter load",
        "exit load",
        "enter load",
        "exit load",
        "enter load",
        r#"event[INFO] load: step="loaded""#,
        "event[INFO] load: return=10",
        "exit load",
        "close load",
    ]);
}

#[test]
fn async_trait_method_with_skip_and_err() {
    let rec = Recorder::new();
    let widget = Widget { id: 1 };
    rec.run(|| {
        assert_eq!(block_on(widget.save(4)).unwrap(), 5);
        assert!(block_on(widget.save(0)).is_err());
    });
    rec.assert_lines(&[
        "new save{value=4}",
        "enter save",
        "exit save",
        "enter save",
        "exit save",
        "close save",
        "new save#2{value=0}",
        "enter save#2",
        "exit save#2",
        "enter save#2",
        "event[ERROR] save#2: error=oops",
        "exit save#2",
        "close save#2",
    ]);
    assert_eq!(rec.span("save").level, Level::DEBUG);
}

#[test]
fn boxed_async_block_written_by_hand() {
    let rec = Recorder::new();
    let widget = Widget { id: 4 };
    let future = rec.run(|| widget.measure());
    rec.assert_lines(&["new measure{self=Widget { id: 4 }}"]);
    assert_eq!(rec.run(|| block_on(future)), 8);
    rec.assert_lines(&[
        "new measure{self=Widget { id: 4 }}",
        "enter measure",
        "exit measure",
        "enter measure",
        "event[INFO] measure: return=8",
        "exit measure",
        "close measure",
    ]);
}

#[test]
fn inner_async_fn_records_self_and_is_named_after_the_method() {
    let rec = Recorder::new();
    let widget = Widget { id: 2 };
    let future = rec.run(|| widget.describe(5));
    assert_eq!(rec.run(|| block_on(future)), 7);
    rec.assert_lines(&[
        r#"new describe{self=Widget { id: 2 }, id=2, kind="widget"}"#,
        "enter describe",
        "exit describe",
        "enter describe",
        "event[INFO] describe: inside=true",
        "exit describe",
        "close describe",
    ]);
}

#[test]
fn bare_async_block_is_instrumented() {
    let rec = Recorder::new();
    let widget = Widget { id: 9 };
    let future = rec.run(|| widget.ping());
    rec.assert_lines(&["new ping{self=Widget { id: 9 }}"]);
    assert_eq!(rec.run(|| block_on(future)), 9);
    rec.assert_lines(&[
        "new ping{self=Widget { id: 9 }}",
        "enter ping",
        "exit ping",
        "close ping",
    ]);
}

#[test]
fn disabled_spans_leave_the_work_alone() {
    let rec = Recorder::with_max_level(Level::ERROR);
    let widget = Widget { id: 3 };
    rec.run(|| {
        assert_eq!(block_on(widget.load(1)), 4);
        assert_eq!(block_on(widget.measure()), 6);
        assert_eq!(block_on(widget.describe(1)), 4);
    });
    rec.assert_empty();
}
