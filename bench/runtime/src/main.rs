//! Calls one function in a loop, for counting instructions per call under callgrind:
//!
//! ```text
//! runtime-bench FUNCTION COLLECTOR CALLS
//! ```
//!
//! FUNCTION is `sync` or `async`, plain or `#[instrument]`ed (`sync-plain`, `sync-instrumented`,
//! `async-plain`, `async-instrumented`, and `async-two-awaits`, the same expansion with the
//! wrapper that tests the span first, as written where there is a `follows_from`); COLLECTOR is `none` (nothing installed), `filtered` (a
//! recorder that wants `WARN` and above, the spans being `INFO`) or `recording` (a recorder that
//! keeps everything). `run.sh` runs each case with two numbers of calls and divides the
//! difference, so that start-up and the collector's set-up cancel out.

use std::future::Future;
use std::hint::black_box;
use std::pin::pin;
use std::sync::Arc;
use std::task::{Context, Poll, Wake, Waker};

use quorvel::recording::Recorder;
use quorvel::{instrument, LevelFilter};

#[inline(never)]
fn sync_plain(a: u64, b: u64) -> u64 {
    a.wrapping_mul(31) ^ b
}

#[instrument]
#[inline(never)]
fn sync_instrumented(a: u64, b: u64) -> u64 {
    a.wrapping_mul(31) ^ b
}

#[inline(never)]
async fn async_plain(a: u64, b: u64) -> u64 {
    a.wrapping_mul(31) ^ b
}

#[instrument]
#[inline(never)]
async fn async_instrumented(a: u64, b: u64) -> u64 {
    a.wrapping_mul(31) ^ b
}

// What `#[instrument]` writes for `async_instrumented`, with the wrapper that tests the span
// first (`if !span.is_disabled() { instrument(fut, span).await } else { fut.await }`), as it
// does where there is a `follows_from` to record on an enabled span only. (Its `#[cfg(all())]`,
// the attribute's, clippy only lints where it is written by hand.)
#[inline(never)]
#[allow(clippy::non_minimal_cfg)]
async fn async_two_awaits(a: u64, b: u64) -> u64 {
    let __quorvel_attr_span = ::quorvel::__private::make_span(
        "async_two_awaits",
        module_path!(),
        ::quorvel::Level::INFO,
        module_path!(),
        file!(),
        line!(),
        "a,b",
        (&a, &b),
    );
    let __quorvel_instrument_future = async move {
        if false {
            return ::quorvel::__private::fake_return::<u64>();
        }
        #[cfg(all())]
        {
            a.wrapping_mul(31) ^ b
        }
    };
    if !__quorvel_attr_span.is_disabled() {
        ::quorvel::Instrument::instrument(__quorvel_instrument_future, __quorvel_attr_span).await
    } else {
        __quorvel_instrument_future.await
    }
}

struct Noop;

impl Wake for Noop {
    fn wake(self: Arc<Self>) {}
}

// One poll finishes these futures; a second would be a bug in the benchmark.
#[inline(never)]
fn poll_once<F: Future<Output = u64>>(future: F, cx: &mut Context<'_>) -> u64 {
    match pin!(future).poll(cx) {
        Poll::Ready(v) => v,
        Poll::Pending => unreachable!("the benchmark's futures finish in one poll"),
    }
}

// One loop per function, so that choosing the function costs nothing per call.
fn run(function: &str, calls: u64) -> u64 {
    let waker = Waker::from(Arc::new(Noop));
    let mut cx = Context::from_waker(&waker);
    match function {
        "sync-plain" => repeat(calls, sync_plain),
        "sync-instrumented" => repeat(calls, sync_instrumented),
        "async-plain" => repeat(calls, |a, b| poll_once(async_plain(a, b), &mut cx)),
        "async-instrumented" => repeat(calls, |a, b| poll_once(async_instrumented(a, b), &mut cx)),
        "async-two-awaits" => repeat(calls, |a, b| poll_once(async_two_awaits(a, b), &mut cx)),
        other => panic!("unknown function {other}"),
    }
}

fn repeat(calls: u64, mut f: impl FnMut(u64, u64) -> u64) -> u64 {
    let mut acc = 0u64;
    for i in 0..calls {
        acc = f(black_box(i), black_box(acc));
    }
    acc
}

fn main() {
    let args: Vec<String> = std::env::args().skip(1).collect();
    let [function, collector, calls] = &args[..] else {
        panic!("usage: runtime-bench FUNCTION COLLECTOR CALLS");
    };
    let calls: u64 = calls.parse().expect("CALLS is a number");
    let recorder = match collector.as_str() {
        "none" => None,
        "filtered" => Some(Recorder::with_max_level(LevelFilter::WARN)),
        "recording" => Some(Recorder::new()),
        other => panic!("unknown collector {other}"),
    };
    let result = match &recorder {
        None => run(function, calls),
        Some(recorder) => recorder.run(|| run(function, calls)),
    };
    black_box(result);
}
