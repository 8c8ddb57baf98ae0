//! Runs one kind of work N times under one collector, so that callgrind can count what each
//! costs: `collector-cost COLLECTOR WORK N`.
//!
//! - COLLECTOR: `none` (no collector: every span disabled), `null` (wants everything, does
//!   nothing: the runtime's own cost of an enabled span), `console` or `trace` (both writing to
//!   a sink, so that no system call is counted), `both` (the trace alongside the console).
//! - WORK: `span` (an instrumented function with two fields, called once), `event` (an event
//!   with two fields and a message, inside no span), `async` (an instrumented `async fn`
//!   polled twice).
//!
//! `measure.sh` runs two values of N and divides the difference, so that start-up is left out.

use std::future::Future;
use std::hint::black_box;
use std::io;
use std::pin::Pin;
use std::sync::atomic::{AtomicU64, Ordering};
use std::task::{Context, Poll, Waker};

use quorvel::collect::{self, Attributes, Collector, Event};
use quorvel::console::Console;
use quorvel::trace_file::TraceFile;
use quorvel::{event, instrument, Id, Level};

#[instrument]
fn work(id: u64, name: &str) -> u64 {
    black_box(id) + name.len() as u64
}

#[instrument]
async fn task(id: u64) -> u64 {
    YieldOnce(false).await;
    black_box(id)
}

/// Wants everything and keeps nothing.
struct Null(AtomicU64);

impl Collector for Null {
    fn new_span(&self, _span: &Attributes<'_>) -> Id {
        Id::from_u64(self.0.fetch_add(1, Ordering::Relaxed))
    }
    fn event(&self, event: &Event<'_>) {
        black_box(event);
    }
}

struct YieldOnce(bool);

impl Future for YieldOnce {
    type Output = ();
    fn poll(mut self: Pin<&mut Self>, _cx: &mut Context<'_>) -> Poll<()> {
        if self.0 {
            return Poll::Ready(());
        }
        self.0 = true;
        Poll::Pending
    }
}

/// Polls until ready; `YieldOnce` needs no waking.
fn block_on<F: Future>(future: F) -> F::Output {
    let mut future = std::pin::pin!(future);
    let mut cx = Context::from_waker(Waker::noop());
    loop {
        if let Poll::Ready(output) = future.as_mut().poll(&mut cx) {
            return output;
        }
    }
}

fn run(work_kind: &str, n: u64) {
    match work_kind {
        "span" => (0..n).for_each(|i| {
            black_box(work(i, "name"));
        }),
        "event" => (0..n).for_each(|i| event!(Level::INFO, i, name = "name", "done")),
        "async" => (0..n).for_each(|i| {
            black_box(block_on(task(i)));
        }),
        other => panic!("unknown work `{other}`: span, event or async"),
    }
}

fn main() {
    let args: Vec<String> = std::env::args().skip(1).collect();
    let [collector, work_kind, n] = &args[..] else {
        eprintln!("usage: collector-cost none|null|console|trace|both span|event|async N");
        std::process::exit(2);
    };
    let n: u64 = n.parse().expect("N is a number");
    match collector.as_str() {
        "none" => run(work_kind, n),
        "null" => collect::with_default(Null(AtomicU64::new(1)), || run(work_kind, n)),
        "console" => collect::with_default(Console::new(io::sink()), || run(work_kind, n)),
        "trace" | "both" => {
            let trace = TraceFile::new(io::sink());
            match collector.as_str() {
                "trace" => collect::with_default(trace.clone(), || run(work_kind, n)),
                _ => collect::with_default(trace.alongside(Console::new(io::sink())), || {
                    run(work_kind, n)
                }),
            }
            trace.finish().expect("a sink takes everything");
        }
        other => panic!("unknown collector `{other}`"),
    }
}
