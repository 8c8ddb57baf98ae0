//! A collector that prints readable lines, for people.
//!
//! One line per event, the path of spans it happened in with their fields in front:
//!
//! ```text
//!  INFO read{fd=3}:load: return=42
//! DEBUG read{fd=3}:load: close time.busy=1.20ms time.idle=15.0µs
//! ```
//!
//! A span without fields is shown by its name alone. When a span closes, a line gives the time
//! it was entered (busy) and not entered (idle). With [`Console::with_target`] every line, a
//! closing one too, shows the target after the span path.

use std::collections::HashMap;
use std::fmt::{self, Write as _};
use std::io::{self, Write};
use std::sync::atomic::{AtomicU64, Ordering};
use std::sync::Mutex;
use std::time::{Duration, Instant};

use crate::collect::{Attributes, Collector, Event};
use crate::field::{FieldWriter, ValueSet, Visit};
use crate::metadata::Metadata;
use crate::{Id, Level, LevelFilter};

/// Prints events and span closings to a writer, one line each.
pub struct Console {
    out: Mutex<Box<dyn Write + Send>>,
    filter: LevelFilter,
    show_target: bool,
    next_id: AtomicU64,
    spans: Mutex<HashMap<Id, SpanData>>,
}

struct SpanData {
    name: &'static str,
    target: &'static str,
    level: Level,
    fields: String,
    parent: Option<Id>,
    created: Instant,
    busy: Duration,
    entered: usize,
    entered_at: Option<Instant>,
}

impl Console {
    /// Prints to standard error.
    pub fn stderr() -> Self {
        Console::new(io::stderr())
    }

    /// Prints to standard output.
    pub fn stdout() -> Self {
        Console::new(io::stdout())
    }

    /// Prints to `out`.
    pub fn new(out: impl Write + Send + 'static) -> Self {
        Console {
            out: Mutex::new(Box::new(out)),
            filter: LevelFilter::TRACE,
            show_target: false,
            next_id: AtomicU64::new(1),
            spans: Mutex::new(HashMap::new()),
        }
    }

    /// Prints only levels that pass `filter` (default: all).
    pub fn with_max_level(mut self, filter: impl Into<LevelFilter>) -> Self {
        self.filter = filter.into();
        self
    }

    /// Whether to print the target of each event, and of each closing span, after the span
    /// path (default: no).
    pub fn with_target(mut self, show: bool) -> Self {
        self.show_target = show;
        self
    }

    fn spans(&self) -> std::sync::MutexGuard<'_, HashMap<Id, SpanData>> {
        self.spans.lock().unwrap_or_else(|e| e.into_inner())
    }

    // `read{fd=3}:load`; a parent that has already closed ends the path.
    fn path(spans: &HashMap<Id, SpanData>, mut id: Option<Id>) -> String {
        let mut parts = Vec::new();
        while let Some(span) = id.and_then(|id| spans.get(&id)) {
            if span.fields.is_empty() {
                parts.push(span.name.to_string());
            } else {
                parts.push(format!("{}{{{}}}", span.name, span.fields));
            }
            id = span.parent;
        }
        parts.reverse();
        parts.join(":")
    }

    fn write_line(&self, line: &str) {
        let mut out = self.out.lock().unwrap_or_else(|e| e.into_inner());
        // A console that cannot be written to is not worth failing the program for.
        let _ = writeln!(out, "{line}");
    }
}

/// Writes fields separated by spaces, a `message` field as its bare text first.
struct LineFields {
    message: String,
    fields: String,
}

impl Visit for LineFields {
    fn record_debug(&mut self, field: &str, value: &dyn fmt::Debug) {
        if field == "message" {
            let _ = write!(self.message, "{value:?}");
        } else {
            FieldWriter::with_separator(&mut self.fields, " ").record_debug(field, value);
        }
    }
}

fn line_fields(values: &ValueSet<'_>) -> String {
    let mut fields = LineFields {
        message: String::new(),
        fields: String::new(),
    };
    values.record(&mut fields);
    match (fields.message.is_empty(), fields.fields.is_empty()) {
        (_, true) => fields.message,
        (true, false) => fields.fields,
        (false, false) => format!("{} {}", fields.message, fields.fields),
    }
}

/// `1.20ms`, `15.0µs`, `2.50s`: three significant digits; nanoseconds are whole (`0ns`).
fn format_duration(d: Duration) -> String {
    if d.as_nanos() < 1_000 {
        return format!("{}ns", d.as_nanos());
    }
    let nanos = d.as_nanos() as f64;
    let (value, unit) = if nanos >= 1e9 {
        (nanos / 1e9, "s")
    } else if nanos >= 1e6 {
        (nanos / 1e6, "ms")
    } else {
        (nanos / 1e3, "µs")
    };
    let decimals = if value >= 100.0 {
        0
    } else if value >= 10.0 {
        1
    } else {
        2
    };
    format!("{value:.decimals$}{unit}")
}

impl Collector for Console {
    fn enabled(&self, metadata: &Metadata) -> bool {
        self.filter.enables(metadata.level())
    }

    fn max_level_hint(&self) -> LevelFilter {
        self.filter
    }

    fn new_span(&self, span: &Attributes<'_>) -> Id {
        let id = Id::from_u64(self.next_id.fetch_add(1, Ordering::Relaxed));
        let mut fields = String::new();
        span.values()
            .record(&mut FieldWriter::with_separator(&mut fields, " "));
        self.spans().insert(
            id,
            SpanData {
                name: span.metadata().name(),
                target: span.metadata().target(),
                level: span.metadata().level(),
                fields,
                parent: span.parent(),
                created: Instant::now(),
                busy: Duration::ZERO,
                entered: 0,
                entered_at: None,
            },
        );
        id
    }

    fn record(&self, span: &Id, values: &ValueSet<'_>) {
        // Formatted before locking: a value's `Debug` may itself make spans or events.
        let mut added = String::new();
        values.record(&mut FieldWriter::with_separator(&mut added, " "));
        if let Some(data) = self.spans().get_mut(span) {
            if !data.fields.is_empty() && !added.is_empty() {
                data.fields.push(' ');
            }
            data.fields.push_str(&added);
        }
    }

    fn event(&self, event: &Event<'_>) {
        let fields = line_fields(event.values());
        let path = Console::path(&self.spans(), event.parent());
        let mut line = format!("{:>5} ", event.metadata().level());
        if !path.is_empty() {
            line.push_str(&path);
            line.push_str(": ");
        }
        if self.show_target {
            line.push_str(event.metadata().target());
            line.push_str(": ");
        }
        line.push_str(&fields);
        self.write_line(&line);
    }

    fn enter(&self, span: &Id) {
        if let Some(data) = self.spans().get_mut(span) {
            // Entered again while already entered (recursion, nested polls): one busy period.
            if data.entered == 0 {
                data.entered_at = Some(Instant::now());
            }
            data.entered += 1;
        }
    }

    fn exit(&self, span: &Id) {
        if let Some(data) = self.spans().get_mut(span) {
            data.entered = data.entered.saturating_sub(1);
            if data.entered == 0 {
                if let Some(at) = data.entered_at.take() {
                    data.busy += at.elapsed();
                }
            }
        }
    }

    fn close(&self, span: Id) {
        let line = {
            let mut spans = self.spans();
            let path = Console::path(&spans, Some(span));
            let Some(data) = spans.remove(&span) else {
                return;
            };
            let idle = data.created.elapsed().saturating_sub(data.busy);
            let target = if self.show_target {
                format!("{}: ", data.target)
            } else {
                String::new()
            };
            format!(
                "{:>5} {path}: {target}close time.busy={} time.idle={}",
                data.level,
                format_duration(data.busy),
                format_duration(idle)
            )
        };
        self.write_line(&line);
    }
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::collect;
    use std::sync::Arc;

    #[derive(Clone, Default)]
    struct Buffer(Arc<Mutex<Vec<u8>>>);

    impl Write for Buffer {
        fn write(&mut self, bytes: &[u8]) -> io::Result<usize> {
            self.0.lock().unwrap().write(bytes)
        }
        fn flush(&mut self) -> io::Result<()> {
            Ok(())
        }
    }

    impl Buffer {
        fn lines(&self) -> Vec<String> {
            String::from_utf8(self.0.lock().unwrap().clone())
                .unwrap()
                .lines()
                .map(|line| {
                    // Times vary from run to run; keep only their place.
                    match line.find(" time.busy=") {
                        Some(at) => format!("{} time.busy=.. time.idle=..", &line[..at]),
                        None => line.to_owned(),
                    }
                })
                .collect()
        }
    }

    #[test]
    fn events_carry_the_span_path_and_closing_spans_their_times() {
        let buffer = Buffer::default();
        collect::with_default(
            Console::new(buffer.clone()).with_max_level(Level::DEBUG),
            || {
                let read = span!(Level::INFO, "read", fd = 3);
                let _in_read = read.enter();
                {
                    let load = span!(
                        Level::DEBUG,
                        "load",
                        path = "a b",
                        extra = crate::field::Empty
                    );
                    let _in_load = load.enter();
                    event!(Level::INFO, r#return = 42);
                    load.record("extra", true);
                    event!(Level::WARN, n = 1, "slow: {}ms", 250);
                    event!(Level::TRACE, hidden = 1);
                }
                event!(Level::ERROR, "plain");
            },
        );
        collect::with_default(Console::new(buffer.clone()).with_target(true), || {
            event!(target: "app::db", Level::INFO, ok = true);
            span!(target: "app::db", Level::INFO, "query").in_scope(|| {
                event!(target: "app::net", Level::INFO, sent = 1);
            });
        });
        assert_eq!(
            buffer.lines(),
            [
                " INFO read{fd=3}:load{path=\"a b\"}: return=42",
                " WARN read{fd=3}:load{path=\"a b\" extra=true}: slow: 250ms n=1",
                "DEBUG read{fd=3}:load{path=\"a b\" extra=true}: close time.busy=.. time.idle=..",
                "ERROR read{fd=3}: plain",
                " INFO read{fd=3}: close time.busy=.. time.idle=..",
                " INFO app::db: ok=true",
                // a span without fields by its name alone; a closing span with its target
                " INFO query: app::net: sent=1",
                " INFO query: app::db: close time.busy=.. time.idle=..",
            ]
        );
    }

    #[test]
    fn durations_keep_three_significant_digits() {
        let cases = [
            (Duration::ZERO, "0ns"),
            (Duration::from_nanos(7), "7ns"),
            (Duration::from_nanos(999), "999ns"),
            (Duration::from_nanos(1_000), "1.00µs"),
            (Duration::from_nanos(512), "512ns"),
            (Duration::from_nanos(1_500), "1.50µs"),
            (Duration::from_micros(15_049), "15.0ms"),
            (Duration::from_millis(2_500), "2.50s"),
        ];
        for (duration, text) in cases {
            assert_eq!(format_duration(duration), text);
        }
    }
}
