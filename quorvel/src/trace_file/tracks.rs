//! What the trace file knows while it writes: the file, the live spans, and which track each
//! slice goes on.

use std::collections::{HashMap, HashSet};
use std::hash::{BuildHasherDefault, Hasher};
use std::io::{self, BufWriter, Write};
use std::sync::atomic::{AtomicU64, Ordering};

use super::json::{complete_event, metadata_event, Fields, SEPARATOR};
use crate::Id;

/// A span as the trace knows it: the collector's id, in the id space of the collector that
/// made it (the trace's own, or that of a collector it runs alongside).
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash)]
pub(super) struct Key(pub(super) u64, pub(super) Id);

pub(super) struct State {
    // `None` once finished or after a write error: nothing more is written.
    out: Option<BufWriter<Box<dyn Write + Send>>>,
    error: Option<(io::ErrorKind, String)>,
    pid: u32,
    events_written: bool,
    spans: HashMap<Key, SpanState, BuildHasherDefault<IdHasher>>,
    named_tracks: HashSet<u64>,
    // The line being written, kept for its allocation.
    pub(super) line: String,
}

struct SpanState {
    name: &'static str,
    target: &'static str,
    // Each field's name and its JSON value.
    fields: Fields,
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

/// Span ids are numbers handed out by a collector, not input an attacker chooses: one
/// multiplication spreads them well, at a fraction of the default hasher's cost.
#[derive(Default)]
struct IdHasher(u64);

impl Hasher for IdHasher {
    fn finish(&self) -> u64 {
        self.0
    }

    fn write(&mut self, bytes: &[u8]) {
        bytes.iter().for_each(|b| self.write_u64(u64::from(*b)));
    }

    fn write_u64(&mut self, n: u64) {
        self.0 = (self.0.rotate_left(5) ^ n).wrapping_mul(0x9e37_79b9_7f4a_7c15);
    }
}

// Thread tracks and span tracks take their numbers from one counter, so they never collide.
static NEXT_TRACK: AtomicU64 = AtomicU64::new(1);

thread_local! {
    static THREAD_TRACK: u64 = NEXT_TRACK.fetch_add(1, Ordering::Relaxed);
}

/// The track of the calling thread.
pub(super) fn thread_track() -> u64 {
    // During thread teardown: track 0 collects what such threads still do.
    THREAD_TRACK.try_with(|t| *t).unwrap_or(0)
}

impl State {
    /// Starts the array in `out`, with the process's name.
    pub(super) fn new(out: Box<dyn Write + Send>, pid: u32, process: &str) -> State {
        let mut state = State {
            out: Some(BufWriter::with_capacity(64 * 1024, out)),
            error: None,
            pid,
            events_written: false,
            spans: HashMap::default(),
            named_tracks: HashSet::new(),
            line: String::new(),
        };
        state.write_raw("[\n");
        metadata_event(&mut state.line, pid, 0, "process_name", process);
        state.emit_line();
        state
    }

    pub(super) fn new_span(
        &mut self,
        id: Key,
        name: &'static str,
        target: &'static str,
        fields: Fields,
    ) {
        if self.out.is_none() {
            return;
        }
        let span = SpanState {
            name,
            target,
            fields,
            entered_before: false,
            task_track: None,
            open: Vec::new(),
            parked: None,
        };
        self.spans.insert(id, span);
    }

    pub(super) fn record(&mut self, id: &Key, added: Fields) {
        let Some(span) = self.spans.get_mut(id) else {
            return;
        };
        for (name, value) in added {
            match span.fields.iter_mut().find(|(known, _)| *known == name) {
                Some(field) => field.1 = value,
                None => span.fields.push((name, value)),
            }
        }
    }

    /// Writes the line that `instant_event` left in `self.line`, made on `track`.
    pub(super) fn event(&mut self, track: u64) {
        let line = std::mem::take(&mut self.line);
        self.name_thread(track);
        self.line = line;
        self.emit_line();
    }

    pub(super) fn enter(&mut self, id: &Key, thread: u64, now: u64) {
        let Some(span) = self.spans.get_mut(id) else {
            return;
        };
        if span.entered_before && span.task_track.is_none() {
            // Entered again: from now on the span's slices go on a track of its own.
            let track = NEXT_TRACK.fetch_add(1, Ordering::Relaxed);
            span.task_track = Some(track);
            let parked = span.parked.take();
            let title = format!("{} #{}", span.name, id.1.into_u64());
            metadata_event(&mut self.line, self.pid, track, "thread_name", &title);
            self.emit_line();
            if let Some(slice) = parked {
                self.write_slice(id, &Slice { track, ..slice });
            }
        }
        let Some(span) = self.spans.get_mut(id) else {
            return;
        };
        span.entered_before = true;
        let on_thread = span.open.iter().any(|open| open.thread != thread);
        span.open.push(OpenEntry {
            thread,
            start: now,
            on_thread,
        });
        self.name_thread(thread);
    }

    pub(super) fn exit(&mut self, id: &Key, thread: u64, end: u64) {
        let Some(span) = self.spans.get_mut(id) else {
            return;
        };
        let Some(at) = span.open.iter().rposition(|open| open.thread == thread) else {
            return;
        };
        let OpenEntry {
            start, on_thread, ..
        } = span.open.remove(at);
        let track = match (on_thread, span.task_track) {
            (false, Some(task)) => task,
            (true, _) => thread,
            (false, None) => {
                span.parked = Some(Slice {
                    track: thread,
                    start,
                    end,
                });
                return;
            }
        };
        self.write_slice(id, &Slice { track, start, end });
    }

    pub(super) fn close(&mut self, id: &Key) {
        if let Some(slice) = self.spans.get_mut(id).and_then(|span| span.parked.take()) {
            self.write_slice(id, &slice);
        }
        self.spans.remove(id);
    }

    pub(super) fn flush(&mut self) -> io::Result<()> {
        if let Some(out) = &mut self.out {
            if let Err(e) = out.flush() {
                self.fail(&e);
            }
        }
        self.result()
    }

    /// Writes every slice still pending, spans still entered as lasting until `now`, and closes
    /// the array. Nothing is written afterwards.
    pub(super) fn finish(&mut self, now: u64) -> io::Result<()> {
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
            self.write_slice(&id, &Slice { track, start, end });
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

    fn name_thread(&mut self, track: u64) {
        if self.out.is_none() || !self.named_tracks.insert(track) {
            return;
        }
        let name = match track {
            0 => "exiting threads".to_owned(),
            _ => std::thread::current()
                .name()
                .map_or_else(|| format!("thread {track}"), str::to_owned),
        };
        metadata_event(&mut self.line, self.pid, track, "thread_name", &name);
        self.emit_line();
    }

    fn write_slice(&mut self, id: &Key, slice: &Slice) {
        let Some(span) = self.spans.get(id) else {
            return;
        };
        let times = (slice.start, slice.end);
        complete_event(
            &mut self.line,
            span.name,
            span.target,
            &span.fields,
            self.pid,
            slice.track,
            times,
        );
        self.emit_line();
    }
}
