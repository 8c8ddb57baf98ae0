//! Synchronous and asynchronous functions running inside spans, printed by the console
//! collector. Run with `cargo run -p quorvel --example quickstart`.
//!
//! With `QUORVEL_TRACE=trace.json` in the environment the run is also written as a trace file,
//! which Perfetto (<https://ui.perfetto.dev>) and `chrome://tracing` open: see
//! `quorvel::trace_file`.
//!
//! `#[instrument]` makes each span from the function's name and parameters, enters it while
//! the body runs (on every poll for an async function), and with `ret` and `err` emits events
//! with the returned value or the error.

use std::future::Future;
use std::pin::pin;
use std::sync::Arc;
use std::task::{Context, Poll, Wake};

use quorvel::collect::Dispatch;
use quorvel::console::Console;
use quorvel::trace_file::TraceFile;
use quorvel::{event, instrument, Level, Span};

#[instrument(level = "debug", ret)]
fn load(path: &str) -> usize {
    path.len() * 4
}

// `bytes` is declared empty and recorded once it is known.
#[instrument(fields(bytes), ret)]
fn read(fd: u32) -> usize {
    let bytes = load("/etc/motd") + fd as usize;
    Span::current().record("bytes", bytes);
    bytes
}

#[instrument(err)]
fn parse(text: &str) -> Result<u8, std::num::ParseIntError> {
    text.parse::<u8>()
}

#[derive(Debug)]
struct Cache {
    entries: Vec<String>,
}

impl Cache {
    // The cache itself is not recorded; its size is.
    #[instrument(skip(self), fields(size = self.entries.len()))]
    fn insert(&mut self, key: String) {
        self.entries.push(key);
    }
}

#[instrument(ret)]
async fn fetch(id: u64) -> String {
    for attempt in 1..=2 {
        event!(Level::DEBUG, attempt, "waiting for the server");
        YieldOnce(false).await;
    }
    format!("item-{id}")
}

fn main() {
    let console = Console::stdout().with_max_level(Level::DEBUG);
    let trace = std::env::var_os("QUORVEL_TRACE").map(|path| {
        TraceFile::create(&path).unwrap_or_else(|e| {
            eprintln!("cannot write {}: {e}", path.to_string_lossy());
            std::process::exit(1)
        })
    });
    let collector = match &trace {
        Some(trace) => Dispatch::new(trace.alongside(console)),
        None => Dispatch::new(console),
    };
    quorvel::collect::set_global_default(collector).expect("no collector was set before");

    read(3);
    let _ = parse("300");
    let item = block_on(fetch(7));
    let mut cache = Cache {
        entries: Vec::new(),
    };
    cache.insert(item.clone());
    event!(Level::INFO, item = %item, cached = cache.entries.len(), "all done");

    // The global collector is never dropped: the trace is closed here.
    if let Some(trace) = trace {
        trace.finish().expect("the trace file is written");
    }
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
