//! A collector that records everything, for tests.
//!
//! ```
//! use quorvel::{recording::Recorder, span, Level};
//!
//! let recorder = Recorder::new();
//! recorder.run(|| span!(Level::INFO, "job", id = 7).in_scope(|| ()));
//! recorder.assert_lines(&["new job{id=7}", "enter job", "exit job", "close job"]);
//! assert_eq!(recorder.span("job").level, Level::INFO);
//! ```
//!
//! In [`lines`](Recorder::lines) a span is named by its name; a second span with the same name
//! is `name#2`, a third `name#3`, and so on. Fields are written `name=value`, separated by `", "`:
//! strings by value quoted, `%` values plain, `?` values as `Debug` writes them; fields declared
//! `Empty` are left out until they are recorded.

use std::collections::HashMap;
use std::fmt::Write as _;
use std::sync::{Arc, Mutex, MutexGuard};

use crate::collect::{with_default, Attributes, Collector, Dispatch, Event};
use crate::field::{FieldWriter, ValueSet};
use crate::metadata::Metadata;
use crate::{Id, Level, LevelFilter};

/// A span as the recorder saw it created.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct SpanRecord {
    /// The collector's id of the span.
    pub id: Id,
    /// The span's label in [`Recorder::lines`]: its name, with `#n` for the n-th span of that name.
    pub label: String,
    /// The span's name.
    pub name: &'static str,
    /// The span's target.
    pub target: &'static str,
    /// The span's level.
    pub level: Level,
    /// The label of the parent span, if there is one.
    pub parent: Option<String>,
    /// Whether the parent came from the current span rather than `parent:`.
    pub contextual_parent: bool,
    /// The fields given at creation, as text.
    pub fields: String,
    /// The names of all declared fields, `Empty` ones included.
    pub declared: Vec<&'static str>,
    /// The labels of the spans this one follows from.
    pub follows_from: Vec<String>,
}

/// An event as the recorder saw it.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct EventRecord {
    /// The event's level.
    pub level: Level,
    /// The event's target.
    pub target: &'static str,
    /// The label of the span the event belongs to, if any.
    pub span: Option<String>,
    /// The event's fields, as text.
    pub fields: String,
}

/// What happened, in order.
#[derive(Debug, Clone, PartialEq, Eq)]
pub enum Action {
    /// A span was created.
    New(Id),
    /// A span was entered.
    Enter(Id),
    /// A span was exited.
    Exit(Id),
    /// The first span follows from the second.
    FollowsFrom(Id, Id),
    /// Values were recorded into a span, as text.
    Record(Id, String),
    /// An event.
    Event(EventRecord),
    /// A span was closed.
    Close(Id),
}

/// A collector that keeps a log of everything, with assertion helpers.
///
/// Clones share one log and are one collector: spans made under one clone are current for the
/// others. Install it with [`run`](Recorder::run), or pass it (or a reference) wherever a
/// [`Dispatch`] is taken.
#[derive(Clone)]
pub struct Recorder {
    shared: Arc<Shared>,
    dispatch: Dispatch,
}

// What is installed as the collector; the `Recorder` handles look at the same `Shared`.
struct RecordingCollector(Arc<Shared>);

impl Default for Recorder {
    fn default() -> Self {
        Recorder::from_shared(Shared::default())
    }
}

impl From<Recorder> for Dispatch {
    fn from(recorder: Recorder) -> Dispatch {
        recorder.dispatch
    }
}

impl From<&Recorder> for Dispatch {
    fn from(recorder: &Recorder) -> Dispatch {
        recorder.dispatch.clone()
    }
}

#[derive(Default)]
struct Shared {
    filter: Option<LevelFilter>,
    state: Mutex<State>,
}

#[derive(Default)]
struct State {
    spans: Vec<SpanRecord>,
    by_name: HashMap<&'static str, usize>,
    actions: Vec<Action>,
}

impl State {
    fn span(&self, id: &Id) -> &SpanRecord {
        // Ids are handed out in order from 1.
        &self.spans[id.into_u64() as usize - 1]
    }

    fn label(&self, id: &Id) -> String {
        // An id this recorder did not make (another collector's span given as `parent:`).
        match self.spans.get(id.into_u64() as usize - 1) {
            Some(span) => span.label.clone(),
            None => format!("<unknown span {}>", id.into_u64()),
        }
    }
}

impl Recorder {
    /// A recorder that wants every span and event.
    pub fn new() -> Self {
        Recorder::default()
    }

    /// A recorder that wants only levels that pass `filter`.
    pub fn with_max_level(filter: impl Into<LevelFilter>) -> Self {
        Recorder::from_shared(Shared {
            filter: Some(filter.into()),
            ..Shared::default()
        })
    }

    fn from_shared(shared: Shared) -> Self {
        let shared = Arc::new(shared);
        let dispatch = Dispatch::new(RecordingCollector(Arc::clone(&shared)));
        Recorder { shared, dispatch }
    }

    /// Runs `f` with this recorder as the thread's default collector.
    pub fn run<T>(&self, f: impl FnOnce() -> T) -> T {
        with_default(self, f)
    }

    fn state(&self) -> MutexGuard<'_, State> {
        self.shared.state()
    }

    /// Everything that happened, in order.
    pub fn actions(&self) -> Vec<Action> {
        self.state().actions.clone()
    }

    /// Everything that happened, one line each:
    /// `new NAME{FIELDS}`, `enter NAME`, `exit NAME`, `follows NAME <- CAUSE`,
    /// `record NAME: FIELDS`, `event[LEVEL] SPAN: FIELDS` (`event[LEVEL]: FIELDS` outside spans),
    /// `close NAME`.
    pub fn lines(&self) -> Vec<String> {
        let state = self.state();
        state
            .actions
            .iter()
            .map(|action| match action {
                Action::New(id) => {
                    let span = state.span(id);
                    format!("new {}{{{}}}", span.label, span.fields)
                }
                Action::Enter(id) => format!("enter {}", state.label(id)),
                Action::Exit(id) => format!("exit {}", state.label(id)),
                Action::FollowsFrom(id, cause) => {
                    format!("follows {} <- {}", state.label(id), state.label(cause))
                }
                Action::Record(id, fields) => format!("record {}: {fields}", state.label(id)),
                Action::Event(event) => match &event.span {
                    Some(span) => format!("event[{}] {span}: {}", event.level, event.fields),
                    None => format!("event[{}]: {}", event.level, event.fields),
                },
                Action::Close(id) => format!("close {}", state.label(id)),
            })
            .collect()
    }

    /// Asserts that [`lines`](Recorder::lines) are exactly `expected`, showing both on failure.
    #[track_caller]
    pub fn assert_lines(&self, expected: &[&str]) {
        let actual = self.lines();
        if actual != expected {
            let mut message = String::from("recorded lines differ\n--- expected\n");
            for line in expected {
                let _ = writeln!(message, "    {line}");
            }
            message.push_str("--- recorded\n");
            for line in &actual {
                let _ = writeln!(message, "    {line}");
            }
            panic!("{message}");
        }
    }

    /// Asserts that nothing at all was recorded.
    #[track_caller]
    pub fn assert_empty(&self) {
        self.assert_lines(&[]);
    }

    /// Every span created, in order.
    pub fn spans(&self) -> Vec<SpanRecord> {
        self.state().spans.clone()
    }

    /// The span labelled `label` (its name, or `name#n`). Panics, listing the spans that exist,
    /// when there is none.
    #[track_caller]
    pub fn span(&self, label: &str) -> SpanRecord {
        let state = self.state();
        match state.spans.iter().find(|s| s.label == label) {
            Some(span) => span.clone(),
            None => {
                let known: Vec<&str> = state.spans.iter().map(|s| s.label.as_str()).collect();
                panic!("no span `{label}` was recorded; spans: {known:?}")
            }
        }
    }

    /// The label of the parent of the span labelled `label`.
    #[track_caller]
    pub fn parent_of(&self, label: &str) -> Option<String> {
        self.span(label).parent
    }

    /// Every event, in order.
    pub fn events(&self) -> Vec<EventRecord> {
        self.state()
            .actions
            .iter()
            .filter_map(|a| match a {
                Action::Event(event) => Some(event.clone()),
                _ => None,
            })
            .collect()
    }

    /// Forgets everything recorded so far (span labels keep counting).
    pub fn clear(&self) {
        self.state().actions.clear();
    }
}

fn fields_text(values: &ValueSet<'_>) -> String {
    let mut text = String::new();
    values.record(&mut FieldWriter::new(&mut text));
    text
}

impl Shared {
    fn state(&self) -> MutexGuard<'_, State> {
        // A failed assertion inside a callback must not hide the log from the next look.
        self.state.lock().unwrap_or_else(|e| e.into_inner())
    }
}

impl Collector for RecordingCollector {
    fn enabled(&self, metadata: &Metadata) -> bool {
        self.max_level_hint().enables(metadata.level())
    }

    fn max_level_hint(&self) -> LevelFilter {
        self.0.filter.unwrap_or(LevelFilter::TRACE)
    }

    // Field values are formatted before the log is locked: a value's `Debug` may itself make
    // spans or events.
    fn new_span(&self, span: &Attributes<'_>) -> Id {
        let fields = fields_text(span.values());
        let mut state = self.0.state();
        let id = Id::from_u64(state.spans.len() as u64 + 1);
        let metadata = span.metadata();
        let count = state.by_name.entry(metadata.name()).or_insert(0);
        *count += 1;
        let label = match *count {
            1 => metadata.name().to_owned(),
            n => format!("{}#{n}", metadata.name()),
        };
        let parent = span.parent().map(|p| state.label(&p));
        state.spans.push(SpanRecord {
            id,
            label,
            name: metadata.name(),
            target: metadata.target(),
            level: metadata.level(),
            parent,
            contextual_parent: span.is_contextual(),
            fields,
            declared: span.values().names().collect(),
            follows_from: Vec::new(),
        });
        state.actions.push(Action::New(id));
        id
    }

    fn record(&self, span: &Id, values: &ValueSet<'_>) {
        let fields = fields_text(values);
        self.0.state().actions.push(Action::Record(*span, fields));
    }

    fn follows_from(&self, span: &Id, cause: &Id) {
        let mut state = self.0.state();
        let cause_label = state.label(cause);
        if let Some(record) = state.spans.get_mut(span.into_u64() as usize - 1) {
            record.follows_from.push(cause_label);
        }
        state.actions.push(Action::FollowsFrom(*span, *cause));
    }

    fn event(&self, event: &Event<'_>) {
        let fields = fields_text(event.values());
        let mut state = self.0.state();
        let record = EventRecord {
            level: event.metadata().level(),
            target: event.metadata().target(),
            span: event.parent().map(|p| state.label(&p)),
            fields,
        };
        state.actions.push(Action::Event(record));
    }

    fn enter(&self, span: &Id) {
        self.0.state().actions.push(Action::Enter(*span));
    }

    fn exit(&self, span: &Id) {
        self.0.state().actions.push(Action::Exit(*span));
    }

    fn close(&self, span: Id) {
        self.0.state().actions.push(Action::Close(span));
    }
}
