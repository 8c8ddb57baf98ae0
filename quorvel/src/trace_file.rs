//! A collector that writes a run as a trace file, for timeline viewers.
//!
//! [`TraceFile`] writes the Chrome trace-event format (JSON): every entry into a span becomes a
//! slice on a timeline, with the span's fields as its arguments, and every event a mark.
//!
//! ```
//! use quorvel::{collect, event, span, trace_file::TraceFile, Level};
//!
//! let path = std::env::temp_dir().join(format!("quorvel-doc-{}.json", std::process::id()));
//! let trace = TraceFile::create(&path)?;
//! collect::with_default(trace.clone(), || {
//!     span!(target: "app", Level::INFO, "load", file = "a.txt").in_scope(|| event!(Level::INFO, bytes = 42));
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
//! - [Perfetto](https://ui.perfetto.dev): *Open trace file*, or drop the file on the page. The
//!   file is read in the browser and not uploaded.
//! - `chrome://tracing` (or `edge://tracing`) in a Chromium browser: *Load*.
//! - [speedscope](https://www.speedscope.app) shows each track as a flame chart; it shows no
//!   events.
//!
//! # Tracks
//!
//! Each thread has a track (named after the thread), and a span's slices sit on the track of
//! the thread that entered it, nested as the calls were. A span entered more than once, which is
//! what an `async fn` polled more than once does, gets a track of its own named `NAME #ID`, with
//! one slice per poll: the gaps between them are the time it waited. A synthetic thread track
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

use std::collections::{HashMap, HashSet};
use std::fmt::{self, Write as _};
use std::fs::File;
use std::io::{self, BufWriter, Write};
use std::path::Path;
use std::sync::atomic::{AtomicU64, Ordering};
use std::sync::{Arc, Mutex, MutexGuard};
use std::time::Instant;

use crate::collect::{Attributes, Collector, Event};
use crate::field::{ValueSet, Visit};
use crate::metadata::Metadata;
use crate::{Id, LevelFilter};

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

struct State {
    // `None` once finished or after a write error: nothing more is written.
    out: Option<BufWriter<Box<dyn Write + Send>>>,
    error: Option<(io::ErrorKind, String)>,
    events_written: bool,
    spans: HashMap<Id, SpanState>,
    named_tracks: HashSet<u64>,
    line: String,
}

struct SpanState {
    name: &'static str,
    target: &'static str,
    // Each field's name and its JSON value.
    fields: Vec<(String, String)>,
    entered_before: bool,
    // The span's own track, once it has been entered a second time.
    task_track: Option<u64>,
    open: Vec<OpenEntry>,
    // The first entry, done, waiting to learn which track it belongs on.
    parked: Option<Slice>,
}

struct OpenEntry {
    thread: u64,
    start: u64,
    // Entered while another thread was inside the span: on the span's own track the two
    // slices would overlap, which no viewer draws.
    on_thread: bool,
}

struct Slice {
    track: u64,
    start: u64,
    end: u64,
}

// Thread tracks and span tracks take their numbers from one counter, so they never collide.
static NEXT_TRACK: AtomicU64 = AtomicU64::new(1);

thread_local! {
    static THREAD_TRACK: u64 = NEXT_TRACK.fetch_add(1, Ordering::Relaxed);
}

fn thread_track() -> u64 {
    // During thread teardown: track 0 collects what such threads still do.
    THREAD_TRACK.try_with(|t| *t).unwrap_or(0)
}

impl TraceFile {
    /// Creates (or truncates) the file at `path` and writes the trace there.
    pub fn create(path: impl AsRef<Path>) -> io::Result<TraceFile> {
        Ok(TraceFile::new(File::create(path)?))
    }

    /// Writes the trace to `out`, through a buffer of its own.
    pub fn new(out: impl Write + Send + 'static) -> TraceFile {
        let out: Box<dyn Write + Send> = Box::new(out);
        let shared = Shared {
            state: Mutex::new(State {
                out: Some(BufWriter::with_capacity(64 * 1024, out)),
                error: None,
                events_written: false,
                spans: HashMap::new(),
                named_tracks: HashSet::new(),
                line: String::new(),
            }),
            start: Instant::now(),
            pid: std::process::id(),
            next_id: AtomicU64::new(1),
        };
        let pid = shared.pid;
        let mut state = shared.state();
        state.write_raw("[\n");
        let process = std::env::current_exe().ok();
        let process = process
            .as_deref()
            .and_then(Path::file_stem)
            .map_or("process".into(), |name| name.to_string_lossy());
        metadata_event(&mut state.line, pid, 0, "process_name", &process);
        state.emit_line();
        drop(state);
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
        }
    }

    /// Pushes what is buffered out to the file. The first write error, if there was one, is
    /// returned (here and by every later call); nothing is written after it.
    pub fn flush(&self) -> io::Result<()> {
        let mut state = self.shared.state();
        if let Some(out) = &mut state.out {
            if let Err(e) = out.flush() {
                state.fail(&e);
            }
        }
        state.result()
    }

    /// Writes what is still pending (slices whose track was not known yet; spans still entered,
    /// as lasting until now), closes the JSON array and flushes. Nothing is recorded afterwards.
    /// Returns the first write error, if there was one.
    pub fn finish(&self) -> io::Result<()> {
        let now = self.shared.now();
        self.shared.state().finish(now, self.shared.pid)
    }

    fn wants(&self, metadata: &Metadata) -> bool {
        self.filter.enables(metadata.level())
    }

    fn on_new_span(&self, id: Id, span: &Attributes<'_>) {
        // Formatted before locking: a value's `Debug` may itself make spans or events.
        let mut fields = SpanFields(Vec::new());
        span.values().record(&mut fields);
        let mut state = self.shared.state();
        if state.out.is_none() {
            return;
        }
        state.spans.insert(
            id,
            SpanState {
                name: span.metadata().name(),
                target: span.metadata().target(),
                fields: fields.0,
                entered_before: false,
                task_track: None,
                open: Vec::new(),
                parked: None,
            },
        );
    }

    fn on_record(&self, id: &Id, values: &ValueSet<'_>) {
        let mut added = SpanFields(Vec::new());
        values.record(&mut added);
        if let Some(span) = self.shared.state().spans.get_mut(id) {
            for (name, value) in added.0 {
                match span.fields.iter_mut().find(|(known, _)| *known == name) {
                    Some(field) => field.1 = value,
                    None => span.fields.push((name, value)),
                }
            }
        }
    }

    fn on_event(&self, event: &Event<'_>) {
        let ts = self.shared.now();
        let mut args = EventArgs::default();
        event.values().record(&mut args);
        let mut line = String::with_capacity(96 + args.json.len());
        let name = match args.message.is_empty() {
            true => event.metadata().name(),
            false => &args.message,
        };
        let track = thread_track();
        begin_event(&mut line, "i", name, event.metadata().target(), ts);
        let _ = write!(
            line,
            r#","s":"t","pid":{},"tid":{track},"args":{{{}}}}}"#,
            self.shared.pid, args.json
        );
        let mut state = self.shared.state();
        state.name_thread(track, self.shared.pid);
        state.line = line;
        state.emit_line();
    }

    fn on_enter(&self, id: &Id) {
        let now = self.shared.now();
        let thread = thread_track();
        let pid = self.shared.pid;
        let mut state = self.shared.state();
        let state = &mut *state;
        let Some(span) = state.spans.get_mut(id) else {
            return;
        };
        if span.entered_before && span.task_track.is_none() {
            let track = NEXT_TRACK.fetch_add(1, Ordering::Relaxed);
            span.task_track = Some(track);
            let (name, target, parked) = (span.name, span.target, span.parked.take());
            let title = format!("{name} #{}", id.into_u64());
            metadata_event(&mut state.line, pid, track, "thread_name", &title);
            state.emit_line();
            if let Some(slice) = parked {
                let span = &state.spans[id];
                complete_event(&mut state.line, span, name, target, pid, track, &slice);
                state.emit_line();
            }
        }
        let Some(span) = state.spans.get_mut(id) else {
            return;
        };
        span.entered_before = true;
        let on_thread = span.open.iter().any(|open| open.thread != thread);
        span.open.push(OpenEntry {
            thread,
            start: now,
            on_thread,
        });
        state.name_thread(thread, pid);
    }

    fn on_exit(&self, id: &Id) {
        let end = self.shared.now();
        let thread = thread_track();
        let mut state = self.shared.state();
        let Some(span) = state.spans.get_mut(id) else {
            return;
        };
        let Some(at) = span.open.iter().rposition(|open| open.thread == thread) else {
            return;
        };
        let open = span.open.remove(at);
        let track = match (open.on_thread, span.task_track) {
            (false, Some(task)) => task,
            (true, _) => thread,
            (false, None) => {
                span.parked = Some(Slice {
                    track: thread,
                    start: open.start,
                    end,
                });
                return;
            }
        };
        let slice = Slice {
            track,
            start: open.start,
            end,
        };
        state.write_slice(id, &slice, self.shared.pid);
    }

    fn on_close(&self, id: Id) {
        let mut state = self.shared.state();
        if let Some(slice) = state.spans.get_mut(&id).and_then(|span| span.parked.take()) {
            state.write_slice(&id, &slice, self.shared.pid);
        }
        state.spans.remove(&id);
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
        self.on_new_span(id, span);
        id
    }

    fn record(&self, span: &Id, values: &ValueSet<'_>) {
        self.on_record(span, values)
    }

    fn event(&self, event: &Event<'_>) {
        self.on_event(event)
    }

    fn enter(&self, span: &Id) {
        self.on_enter(span)
    }

    fn exit(&self, span: &Id) {
        self.on_exit(span)
    }

    fn close(&self, span: Id) {
        self.on_close(span)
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
}

impl<C: Collector> Collector for Alongside<C> {
    fn enabled(&self, metadata: &Metadata) -> bool {
        self.other.enabled(metadata)
    }

    fn max_level_hint(&self) -> LevelFilter {
        self.other.max_level_hint()
    }

    // The trace keys its spans by the other collector's ids, which are unique among live spans.
    fn new_span(&self, span: &Attributes<'_>) -> Id {
        let id = self.other.new_span(span);
        if self.trace.wants(span.metadata()) {
            self.trace.on_new_span(id, span);
        }
        id
    }

    fn record(&self, span: &Id, values: &ValueSet<'_>) {
        self.other.record(span, values);
        self.trace.on_record(span, values);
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
        self.trace.on_enter(span);
    }

    fn exit(&self, span: &Id) {
        self.trace.on_exit(span);
        self.other.exit(span);
    }

    fn close(&self, span: Id) {
        self.trace.on_close(span);
        self.other.close(span);
    }
}

impl Shared {
    fn state(&self) -> MutexGuard<'_, State> {
        // A panic elsewhere while the lock was held leaves every line written whole.
        self.state.lock().unwrap_or_else(|e| e.into_inner())
    }

    fn now(&self) -> u64 {
        self.start
            .elapsed()
            .as_nanos()
            .try_into()
            .unwrap_or(u64::MAX)
    }
}

impl Drop for Shared {
    fn drop(&mut self) {
        let now = self.now();
        // Nobody is left to tell of an error; `finish` is the way to hear of one.
        let _ = self.state().finish(now, self.pid);
    }
}

impl State {
    fn fail(&mut self, error: &io::Error) {
        self.error = Some((error.kind(), error.to_string()));
        self.out = None;
    }

    fn result(&self) -> io::Result<()> {
        match &self.error {
            Some((kind, message)) => Err(io::Error::new(*kind, message.clone())),
            None => Ok(()),
        }
    }

    fn write_raw(&mut self, text: &str) {
        if let Some(out) = &mut self.out {
            if let Err(e) = out.write_all(text.as_bytes()) {
                self.fail(&e);
            }
        }
    }

    // Writes `self.line` as the next element of the array, in one piece: the buffer then holds
    // whole events only, and so does the file whenever the buffer goes out. Every line starts
    // with the separator from the element before; the first one goes without it.
    fn emit_line(&mut self) {
        let Some(out) = &mut self.out else {
            return;
        };
        let from = if self.events_written {
            0
        } else {
            SEPARATOR.len()
        };
        match out.write_all(&self.line.as_bytes()[from..]) {
            Ok(()) => self.events_written = true,
            Err(e) => self.fail(&e),
        }
    }

    fn name_thread(&mut self, track: u64, pid: u32) {
        if self.out.is_none() || !self.named_tracks.insert(track) {
            return;
        }
        let name = match track {
            0 => "exiting threads".to_owned(),
            _ => std::thread::current()
                .name()
                .map_or_else(|| format!("thread {track}"), str::to_owned),
        };
        metadata_event(&mut self.line, pid, track, "thread_name", &name);
        self.emit_line();
    }

    fn write_slice(&mut self, id: &Id, slice: &Slice, pid: u32) {
        let Some(span) = self.spans.get(id) else {
            return;
        };
        complete_event(
            &mut self.line,
            span,
            span.name,
            span.target,
            pid,
            slice.track,
            slice,
        );
        self.emit_line();
    }

    fn finish(&mut self, now: u64, pid: u32) -> io::Result<()> {
        if self.out.is_none() {
            return self.result();
        }
        let mut pending = Vec::new();
        for (id, span) in &self.spans {
            pending.extend(span.parked.as_ref().map(|p| (*id, p.track, p.start, p.end)));
            for open in &span.open {
                let track = match (open.on_thread, span.task_track) {
                    (false, Some(task)) => task,
                    _ => open.thread,
                };
                pending.push((*id, track, open.start, now));
            }
        }
        pending.sort_by_key(|&(_, _, start, _)| start);
        for (id, track, start, end) in pending {
            self.write_slice(&id, &Slice { track, start, end }, pid);
        }
        self.spans.clear();
        self.write_raw("\n]\n");
        if let Some(mut out) = self.out.take() {
            if let Err(e) = out.flush() {
                self.fail(&e);
            }
        }
        self.result()
    }
}

const SEPARATOR: &str = ",\n";

/// `{"ph":"PH","name":NAME,"cat":CAT,"ts":TS`, left open for the rest.
fn begin_event(line: &mut String, ph: &str, name: &str, cat: &str, ts: u64) {
    line.clear();
    line.push_str(SEPARATOR);
    let _ = write!(line, r#"{{"ph":"{ph}","name":"#);
    push_json_str(line, name);
    line.push_str(r#","cat":"#);
    push_json_str(line, cat);
    line.push_str(r#","ts":"#);
    push_micros(line, ts);
}

fn complete_event(
    line: &mut String,
    span: &SpanState,
    name: &str,
    target: &str,
    pid: u32,
    track: u64,
    slice: &Slice,
) {
    begin_event(line, "X", name, target, slice.start);
    line.push_str(r#","dur":"#);
    push_micros(line, slice.end.saturating_sub(slice.start));
    let _ = write!(line, r#","pid":{pid},"tid":{track},"args":{{"#);
    for (i, (name, value)) in span.fields.iter().enumerate() {
        if i > 0 {
            line.push(',');
        }
        push_json_str(line, name);
        line.push(':');
        line.push_str(value);
    }
    line.push_str("}}");
}

// Metadata events carry a `cat` too: some viewers check the first event for one.
fn metadata_event(line: &mut String, pid: u32, track: u64, kind: &str, name: &str) {
    line.clear();
    line.push_str(SEPARATOR);
    let _ = write!(
        line,
        r#"{{"ph":"M","name":"{kind}","cat":"__metadata","pid":{pid},"tid":{track},"args":{{"name":"#
    );
    push_json_str(line, name);
    line.push_str("}}");
}

/// Nanoseconds as microseconds with three decimals: exact, and what the format counts in.
fn push_micros(line: &mut String, nanos: u64) {
    let _ = write!(line, "{}.{:03}", nanos / 1000, nanos % 1000);
}

/// `text` as a JSON string: quotes, backslashes and control characters escaped, the rest kept
/// as UTF-8 (U+2028 and U+2029 escaped too, for viewers that read JSON as JavaScript).
fn push_json_str(out: &mut String, text: &str) {
    out.push('"');
    push_json_escaped(out, text);
    out.push('"');
}

fn push_json_escaped(out: &mut String, text: &str) {
    let mut done = 0;
    for (at, c) in text.char_indices() {
        let escape = match c {
            '"' => "\\\"",
            '\\' => "\\\\",
            '\n' => "\\n",
            '\r' => "\\r",
            '\t' => "\\t",
            '\u{0}'..='\u{1f}' | '\u{2028}' | '\u{2029}' => "",
            _ => continue,
        };
        out.push_str(&text[done..at]);
        match escape {
            "" => {
                let _ = write!(out, "\\u{:04x}", c as u32);
            }
            escape => out.push_str(escape),
        }
        done = at + c.len_utf8();
    }
    out.push_str(&text[done..]);
}

/// Formats straight into a JSON string's contents, escaping as it goes.
struct JsonEscaper<'a>(&'a mut String);

impl fmt::Write for JsonEscaper<'_> {
    fn write_str(&mut self, s: &str) -> fmt::Result {
        push_json_escaped(self.0, s);
        Ok(())
    }
}

/// Writes one field value as JSON: numbers and booleans as themselves, everything else as a
/// string. Integers a JavaScript viewer cannot hold exactly (beyond 2^53) are written as strings.
struct JsonValue<'a>(&'a mut String);

const EXACT_IN_F64: u128 = 1 << 53;

impl JsonValue<'_> {
    fn integer(&mut self, magnitude: u128, value: impl fmt::Display) {
        let _ = match magnitude <= EXACT_IN_F64 {
            true => write!(self.0, "{value}"),
            false => write!(self.0, "\"{value}\""),
        };
    }
}

impl Visit for JsonValue<'_> {
    fn record_debug(&mut self, _field: &str, value: &dyn fmt::Debug) {
        self.0.push('"');
        let _ = write!(JsonEscaper(self.0), "{value:?}");
        self.0.push('"');
    }
    fn record_display(&mut self, _field: &str, value: &dyn fmt::Display) {
        self.0.push('"');
        let _ = write!(JsonEscaper(self.0), "{value}");
        self.0.push('"');
    }
    fn record_str(&mut self, _field: &str, value: &str) {
        push_json_str(self.0, value);
    }
    fn record_i64(&mut self, _field: &str, value: i64) {
        self.integer(value.unsigned_abs().into(), value);
    }
    fn record_u64(&mut self, _field: &str, value: u64) {
        self.integer(value.into(), value);
    }
    fn record_i128(&mut self, _field: &str, value: i128) {
        self.integer(value.unsigned_abs(), value);
    }
    fn record_u128(&mut self, _field: &str, value: u128) {
        self.integer(value, value);
    }
    fn record_f64(&mut self, field: &str, value: f64) {
        match value.is_finite() {
            // Debug keeps `1.0` a float and writes exponents the way JSON does (`1e300`).
            true => {
                let _ = write!(self.0, "{value:?}");
            }
            false => self.record_debug(field, &value),
        }
    }
    fn record_bool(&mut self, _field: &str, value: bool) {
        self.0.push_str(if value { "true" } else { "false" });
    }
}

/// A span's fields, each name with its JSON value.
struct SpanFields(Vec<(String, String)>);

macro_rules! forward_to_json_value {
    ($($method:ident($ty:ty)),*) => {$(
        fn $method(&mut self, field: &str, value: $ty) {
            let mut json = String::new();
            JsonValue(&mut json).$method(field, value);
            self.0.push((field.to_owned(), json));
        }
    )*};
}

impl Visit for SpanFields {
    forward_to_json_value!(
        record_debug(&dyn fmt::Debug),
        record_display(&dyn fmt::Display),
        record_str(&str),
        record_i64(i64),
        record_u64(u64),
        record_i128(i128),
        record_u128(u128),
        record_f64(f64),
        record_bool(bool)
    );
}

/// An event's fields as the inside of a JSON object, and its message (the event's name).
#[derive(Default)]
struct EventArgs {
    json: String,
    message: String,
}

impl EventArgs {
    fn field(&mut self, field: &str) -> JsonValue<'_> {
        if !self.json.is_empty() {
            self.json.push(',');
        }
        push_json_str(&mut self.json, field);
        self.json.push(':');
        JsonValue(&mut self.json)
    }
}

macro_rules! event_field {
    ($($method:ident($ty:ty)),*) => {$(
        fn $method(&mut self, field: &str, value: $ty) {
            self.field(field).$method(field, value);
        }
    )*};
}

impl EventArgs {
    // The first `message` names the event; it is kept among the fields too.
    fn message(&mut self, field: &str, value: fmt::Arguments<'_>) -> bool {
        if field != "message" || !self.message.is_empty() {
            return false;
        }
        let _ = self.message.write_fmt(value);
        let message = std::mem::take(&mut self.message);
        self.field(field).record_str(field, &message);
        self.message = message;
        true
    }
}

impl Visit for EventArgs {
    fn record_debug(&mut self, field: &str, value: &dyn fmt::Debug) {
        if !self.message(field, format_args!("{value:?}")) {
            self.field(field).record_debug(field, value);
        }
    }
    fn record_display(&mut self, field: &str, value: &dyn fmt::Display) {
        if !self.message(field, format_args!("{value}")) {
            self.field(field).record_display(field, value);
        }
    }
    event_field!(
        record_str(&str),
        record_i64(i64),
        record_u64(u64),
        record_i128(i128),
        record_u128(u128),
        record_f64(f64),
        record_bool(bool)
    );
}
