//! Synchronous and asynchronous functions running inside spans, printed by the console
//! collector. Run with `cargo run -p quorvel --example quickstart`.
//!
//! Each function body is written the way `#[instrument]` instruments it: the span is made from
//! the function's name and parameters, entered while the body runs (on every poll for an async
//! function), and events give the returned value or the error.

use std::future::Future;
use std::pin::pin;
use std::sync::Arc;
use std::task::{Context, Poll, Wake};

use quorvel::console::Console;
use quorvel::{event, field, span, Instrument, Level};

// #[instrument(level = "debug", ret)]
fn load(path: &str) -> usize {
    let span = span!(Level::DEBUG, "load", path = path);
    let _entered = span.enter();
    let x = path.len() * 4;
    event!(Level::DEBUG, return = ?x);
    x
}

// #[instrument(fields(bytes), ret)]
fn read(fd: u32) -> usize {
    let span = span!(Level::INFO, "read", fd = fd, bytes = field::Empty);
    let _entered = span.enter();
    let x = load("/etc/motd") + fd as usize;
    span.record("bytes", x);
    event!(Level::INFO, return = ?x);
    x
}

// #[instrument(err)]
fn parse(text: &str) -> Result<u8, std::num::ParseIntError> {
    let span = span!(Level::INFO, "parse", text = text);
    let _entered = span.enter();
    text.parse::<u8>().map_err(|e| {
        event!(Level::ERROR, error = %e);
        e
    })
}

// #[instrument(ret)]
async fn fetch(id: u64) -> String {
    let span = span!(Level::INFO, "fetch", id = id);
    async move {
        for attempt in 1..=2 {
            event!(Level::DEBUG, attempt, "waiting for the server");
            YieldOnce(false).await;
        }
        let x = format!("item-{id}");
        event!(Level::INFO, return = ?x);
        x
    }
    .instrument(span)
    .await
}

fn main() {
    quorvel::collect::set_global_default(Console::stdout().with_max_level(Level::DEBUG))
        .expect("no collector was set before");

    read(3);
    let _ = parse("300");
    let item = block_on(fetch(7));
    event!(Level::INFO, item = %item, "all done");
}

/// Pending once, then ready: enough to show a future being polled twice.
struct YieldOnce(bool);

impl Future for YieldOnce {
    type Output = ();

    fn poll(mut self: std::pin::Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<()> {
        if self.0 {
            return Poll::Ready(());
        }
        self.0 = true;
        cx.waker().wake_by_ref();
        Poll::Pending
    }
}

struct Unpark(std::thread::Thread);

impl Wake for Unpark {
    fn wake(self: Arc<Self>) {
        self.0.unpark();
    }
}

/// The smallest executor: poll, and park until woken.
fn block_on<F: Future>(future: F) -> F::Output {
    let mut future = pin!(future);
    let waker = Arc::new(Unpark(std::thread::current())).into();
    let mut cx = Context::from_waker(&waker);
    loop {
        if let Poll::Ready(output) = future.as_mut().poll(&mut cx) {
            return output;
        }
        std::thread::park();
    }
}
