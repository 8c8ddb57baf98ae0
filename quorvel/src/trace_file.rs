//! A collector that writes a run as a trace file, for timeline viewers.
//!
//! [`TraceFile`] writes the Chrome trace-event format (JSON): every entry into a span becomes a
//! slice on a timeline, with the span's fields as its arguments, and every event a mark. The
//! span's target is the slice's category. Numbers and booleans stay JSON numbers and booleans
//! (integers beyond 2^53, which a JavaScript viewer would round, become strings); everything else
//! is written as a string, `Debug` and `Display` values as their text.
//!
//! The demo writes one: `QUORVEL_TRACE=trace.json cargo run -p quorvel --example quickstart`.
//!
//! ```
//! use quorvel::{collect, event, span, trace_file::TraceFile, Level};
//!
//! let path = std::env::temp_dir().join(format!("quorvel-doc-{}.json", std::process::id()));
//! let trace = TraceFile::create(&path)?;
//! collect::with_default(trace.clone(), || {
//!     let load = span!(target: "app", Level::INFO, "load", file = "a.txt");
//!     load.in_scope(|| event!(Level::INFO, bytes = 42));
//! });
//! trace.finish()?;
//! let text = std::fs::read_to_string(&path)?;
//! assert!(text.starts_with('[') && text.trim_end().ends_with(']'));
//! assert!(text.contains(r#""ph":"X","name":"load","cat":"app""#));
//! assert!(text.contains(r#""args":{"file":"a.txt"}"#));
//! # std::fs::remove_file(&path)?;
//! # Ok::<(), std::io::Error>(())
//! ```
//!
//! # Opening a trace
//!
//! - [Perfetto](https://ui.perfetto.dev): *Open trace file*, or drop the file on the page.
//! - `chrome://tracing` (or `edge://tracing`) in a Chromium browser: *Load*.
//! - [speedscope](https://www.speedscope.app) shows each track as a flame chart; it shows no
//!   events.
//!
//! # Tracks
//!
//! Each thread has a track (named after the thread), and a span's slices sit on the track of
//! the thread that entered it, nested as the calls were. A span entered more than once, which is
//! what an `async fn` polled more than once does, gets a track of its own named `NAME #ID`, with
//! one slice per poll: the gaps between them are the time it waited, wherever the polls ran. (A
//! span entered again on purpose, with `in_scope` twice, gets one too; an entry made while
//! another thread is inside the span stays on its thread's track, since slices on one track must
//! not overlap.) A synthetic thread track
//! shows well in every viewer; the format's async events would be lost on speedscope. Which track
//! a span's first slice takes is known only at its second entry or its close, so that slice is
//! written then. Events are marks on the track of the thread that emitted them, named by their
//! message when they have one.
//!
//! # A file that survives
//!
//! The file is written as the run goes, through a buffer, one complete event per line, and its
//! closing `]` is written by [`finish`](TraceFile::finish) or when the last handle is dropped.
//! The viewers accept a file without that `]`, so whatever reached the file before a crash can
//! be opened; [`flush`](TraceFile::flush) pushes the buffer out. A collector set with
//! [`set_global_default`](crate::collect::set_global_default) is never dropped: call `finish` at
//! the end of the program, which also reports a write error.

use std::fmt;
use std::fs::File;
use std::io::{self, Write};
use std::path::Path;
use std::sync::atomic::{AtomicU64, Ordering};
use std::sync::{Arc, Mutex, MutexGuard};
use std::time::Instant;

use crate::collect::{Attributes, Collector, Event};
use crate::field::ValueSet;
use crate::metadata::Metadata;
use crate::{Id, LevelFilter};

mod json;
mod tracks;

use json::{instant_event, EventArgs, SpanFields};
use tracks::{thread_track, Key, State};

/// Writes spans and events to a Chrome trace-event JSON file; see the [module docs](self).
///
/// Clones share one file: keep one to call [`finish`](TraceFile::finish) while another is the
/// collector. The file is finished when the last clone is dropped.
#[derive(Clone)]
pub struct TraceFile {
    shared: Arc<Shared>,
    filter: LevelFilter,
}

struct Shared {
    state: Mutex<State>,
    start: Instant,
    pid: u32,
    next_id: AtomicU64,
}

impl TraceFile {
    /// Creates (or truncates) the file at `path` and writes the trace there.
    pub fn create(path: impl AsRef<Path>) -> io::Result<TraceFile> {
        Ok(TraceFile::new(File::create(path)?))
    }

    /// Writes the trace to `out`, through a buffer of its own.
    pub fn new(out: impl Write + Send + 'static) -> TraceFile {
        let pid = std::process::id();
        let exe = std::env::current_exe().ok();
        let process = exe
            .as_deref()
            .and_then(Path::file_stem)
            .map_or("process".into(), |name| name.to_string_lossy());
        let shared = Shared {
            state: Mutex::new(State::new(Box::new(out), pid, &process)),
            start: Instant::now(),
            pid,
            next_id: AtomicU64::new(1),
        };
        TraceFile {
            shared: Arc::new(shared),
            filter: LevelFilter::TRACE,
        }
    }

    /// Records only levels that pass `filter` (default: all). Applies to this handle and the
    /// clones made from it afterwards.
    pub fn with_max_level(mut self, filter: impl Into<LevelFilter>) -> Self {
        self.filter = filter.into();
        self
    }

    /// A collector that hands everything to `other` too, so that one run is both printed and
    /// traced. `other` decides what is wanted and names the spans; the trace keeps what also
    /// passes this handle's level filter.
    pub fn alongside<C: Collector>(&self, other: C) -> Alongside<C> {
        Alongside {
            trace: self.clone(),
            other,
            space: NEXT_SPACE.fetch_add(1, Ordering::Relaxed),
        }
    }

    /// Pushes what is buffered out to the file. The first write error, if there was one, is
    /// returned (here and by every later call); nothing is written after it.
    pub fn flush(&self) -> io::Result<()> {
        self.shared.state().flush()
    }

    /// Writes what is still pending (slices whose track was not known yet; spans still entered,
    /// as lasting until now), closes the JSON array and flushes. Nothing is recorded afterwards.
    /// Returns the first write error, if there was one.
    pub fn finish(&self) -> io::Result<()> {
        let now = self.shared.now();
        self.shared.state().finish(now)
    }

    fn wants(&self, metadata: &Metadata) -> bool {
        self.filter.enables(metadata.level())
    }

    // Field values are formatted before locking: a value's `Debug` may itself make spans or
    // events.
    fn on_new_span(&self, id: Key, span: &Attributes<'_>) {
        let mut fields = SpanFields {
            names: span.values().names(),
            fields: Vec::new(),
        };
        span.values().record(&mut fields);
        let metadata = span.metadata();
        self.shared
            .state()
            .new_span(id, metadata.name(), metadata.target(), fields.fields);
    }

    fn on_record(&self, id: &Key, values: &ValueSet<'_>) {
        let mut added = SpanFields {
            names: values.names(),
            fields: Vec::new(),
        };
        values.record(&mut added);
        self.shared.state().record(id, added.fields);
    }

    fn on_event(&self, event: &Event<'_>) {
        let ts = self.shared.now();
        let mut args = EventArgs::default();
        event.values().record(&mut args);
        let track = thread_track();
        let metadata = event.metadata();
        let mut state = self.shared.state();
        let ids = (self.shared.pid, track);
        instant_event(
            &mut state.line,
            metadata.name(),
            metadata.target(),
            ids,
            ts,
            &args,
        );
        state.event(track);
    }

    fn on_enter(&self, id: &Key) {
        let now = self.shared.now();
        self.shared.state().enter(id, thread_track(), now);
    }

    fn on_exit(&self, id: &Key) {
        let now = self.shared.now();
        self.shared.state().exit(id, thread_track(), now);
    }

    fn on_close(&self, id: Key) {
        self.shared.state().close(&id);
    }
}

impl Collector for TraceFile {
    fn enabled(&self, metadata: &Metadata) -> bool {
        self.wants(metadata)
    }

    fn max_level_hint(&self) -> LevelFilter {
        self.filter
    }

    fn new_span(&self, span: &Attributes<'_>) -> Id {
        let id = Id::from_u64(self.shared.next_id.fetch_add(1, Ordering::Relaxed));
        self.on_new_span(Key(0, id), span);
        id
    }

    fn record(&self, span: &Id, values: &ValueSet<'_>) {
        self.on_record(&Key(0, *span), values)
    }

    fn event(&self, event: &Event<'_>) {
        self.on_event(event)
    }

    fn enter(&self, span: &Id) {
        self.on_enter(&Key(0, *span))
    }

    fn exit(&self, span: &Id) {
        self.on_exit(&Key(0, *span))
    }

    fn close(&self, span: Id) {
        self.on_close(Key(0, span))
    }
}

impl fmt::Debug for TraceFile {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("TraceFile")
            .field("filter", &self.filter)
            .finish_non_exhaustive()
    }
}

/// A collector that hands everything to another one and to a [`TraceFile`]; made by
/// [`TraceFile::alongside`].
///
/// ```
/// use quorvel::{collect, console::Console, trace_file::TraceFile, Level};
///
/// let trace = TraceFile::new(std::io::sink());
/// collect::with_default(trace.alongside(Console::stderr()), || {
///     quorvel::event!(Level::INFO, "printed and traced");
/// });
/// trace.finish()?;
/// # Ok::<(), std::io::Error>(())
/// ```
#[derive(Debug)]
pub struct Alongside<C> {
    trace: TraceFile,
    other: C,
    // The spans of `other` are told apart from the trace's own and those of other companions.
    space: u64,
}

static NEXT_SPACE: AtomicU64 = AtomicU64::new(1);

impl<C: Collector> Collector for Alongside<C> {
    fn enabled(&self, metadata: &Metadata) -> bool {
        self.other.enabled(metadata)
    }

    fn max_level_hint(&self) -> LevelFilter {
        self.other.max_level_hint()
    }

    // The other collector names the spans; its ids are unique among its live spans.
    fn new_span(&self, span: &Attributes<'_>) -> Id {
        let id = self.other.new_span(span);
        if self.trace.wants(span.metadata()) {
            self.trace.on_new_span(Key(self.space, id), span);
        }
        id
    }

    fn record(&self, span: &Id, values: &ValueSet<'_>) {
        self.other.record(span, values);
        self.trace.on_record(&Key(self.space, *span), values);
    }

    fn follows_from(&self, span: &Id, cause: &Id) {
        self.other.follows_from(span, cause);
    }

    fn event(&self, event: &Event<'_>) {
        self.other.event(event);
        if self.trace.wants(event.metadata()) {
            self.trace.on_event(event);
        }
    }

    fn enter(&self, span: &Id) {
        self.other.enter(span);
        self.trace.on_enter(&Key(self.space, *span));
    }

    fn exit(&self, span: &Id) {
        self.trace.on_exit(&Key(self.space, *span));
        self.other.exit(span);
    }

    fn close(&self, span: Id) {
        self.trace.on_close(Key(self.space, span));
        self.other.close(span);
    }
}

impl Shared {
    fn state(&self) -> MutexGuard<'_, State> {
        // A panic elsewhere while the lock was held leaves every line written whole.
        self.state.lock().unwrap_or_else(|e| e.into_inner())
    }

    fn now(&self) -> u64 {
        let elapsed = self.start.elapsed().as_nanos();
        elapsed.try_into().unwrap_or(u64::MAX)
    }
}

impl Drop for Shared {
    fn drop(&mut self) {
        let now = self.now();
        // Nobody is left to tell of an error; `finish` is the way to hear of one.
        let _ = self.state().finish(now);
    }
}
