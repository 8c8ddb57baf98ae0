//! A small instrumentation runtime: levels, spans, events, fields and collectors.
//!
//! A [`Span`] is a named period of time with fields; code runs *inside* a span while the span is
//! entered, and events emitted then belong to it. A collector (see [`collect`]) decides what is
//! wanted and does something with it: [`recording::Recorder`] keeps everything for tests,
//! [`console::Console`] prints readable lines. Without a collector every span is disabled and
//! costs next to nothing.
//!
//! ```
//! use quorvel::{event, span, Level};
//!
//! let recorder = quorvel::recording::Recorder::new();
//! recorder.run(|| {
//!     let span = span!(Level::INFO, "read", fd = 3);
//!     let _entered = span.enter();
//!     event!(Level::DEBUG, bytes = 42);
//! });
//! recorder.assert_lines(&["new read{fd=3}", "enter read", "event[DEBUG] read: bytes=42", "exit read", "close read"]);
//! ```
//!
//! The attribute [`instrument`] writes the same calls for a whole function.

#![warn(missing_docs)]

#[macro_use]
mod macros;

pub mod collect;
pub mod console;
pub mod field;
mod instrument;
mod level;
pub mod metadata;
pub mod recording;
pub mod span;
pub mod trace_file;

pub use instrument::{Instrument, Instrumented};
pub use level::{Level, LevelFilter, ParseLevelError};
pub use metadata::Metadata;
pub use span::{Id, Span};

/// Runs a function inside a span on every call.
///
/// The span is named after the function and records its parameters; it is entered while the
/// body runs (on every poll for an `async fn`).
///
/// ```
/// use quorvel::{instrument, recording::Recorder, Level};
///
/// #[instrument]
/// fn add(a: u8, text: &str, v: Vec<u8>) -> usize {
///     quorvel::event!(Level::INFO, working = true);
///     a as usize + text.len() + v.len()
/// }
///
/// let rec = Recorder::new();
/// assert_eq!(rec.run(|| add(1, "ab", vec![7])), 4);
/// rec.assert_lines(&[
///     r#"new add{a=1, text="ab", v=[7]}"#,
///     "enter add",
///     "event[INFO] add: working=true",
///     "exit add",
///     "close add",
/// ]);
/// ```
///
/// Name, target and level; parameters left out; custom fields (`?` for `Debug`, `%` for
/// `Display`, a bare name declares an empty field to record later):
///
/// ```
/// use quorvel::{instrument, recording::Recorder, Level, Span};
///
/// #[instrument(name = "db.query", target = "db", level = "debug", skip(password),
///              fields(user_len = user.len(), ?mode, rows))]
/// fn query(user: &str, password: &str, mode: Option<u8>) -> usize {
///     Span::current().record("rows", 3);
///     3
/// }
///
/// let rec = Recorder::new();
/// rec.run(|| query("ann", "secret", Some(1)));
/// let span = rec.span("db.query");
/// assert_eq!((span.target, span.level), ("db", Level::DEBUG));
/// assert_eq!(span.fields, r#"user="ann", user_len=3, mode=Some(1)"#);
/// assert!(rec.lines().contains(&"record db.query: rows=3".to_string()));
/// ```
///
/// `skip_all` leaves out every parameter; `parent = None` makes the span a root, and
/// `follows_from` records causes:
///
/// ```
/// use quorvel::{instrument, recording::Recorder, span, Level};
///
/// #[instrument(skip_all, parent = None, follows_from = causes)]
/// fn detached(causes: Vec<Option<quorvel::Id>>) {}
///
/// let rec = Recorder::new();
/// rec.run(|| {
///     let cause = span!(Level::INFO, "cause");
///     span!(Level::INFO, "outer").in_scope(|| detached(vec![cause.id()]));
/// });
/// assert_eq!(rec.parent_of("detached"), None);
/// assert_eq!(rec.span("detached").follows_from, ["cause"]);
/// ```
///
/// `ret` gives an event with the returned value (debug formatting, at the span's level), also
/// on an early `return`; `err` one with the error of an `Err` (display formatting, at `ERROR`).
/// `ret(Display)`, `err(Debug)` and `level = ...` inside either change that:
///
/// ```
/// use quorvel::{instrument, recording::Recorder, Level};
///
/// #[instrument(ret, err)]
/// fn parse(text: &str) -> Result<u8, std::num::ParseIntError> {
///     text.parse()
/// }
///
/// #[instrument(level = "debug", ret(Display), err(Debug, level = "warn"))]
/// fn half(n: u32) -> Result<u32, String> {
///     if n % 2 == 1 {
///         return Err(format!("{n} is odd"));
///     }
///     Ok(n / 2)
/// }
///
/// let rec = Recorder::new();
/// rec.run(|| {
///     let _ = parse("7");
///     let _ = parse("x");
///     let _ = half(4);
///     let _ = half(3);
/// });
/// let events: Vec<(Level, String)> = rec.events().into_iter().map(|e| (e.level, e.fields)).collect();
/// assert_eq!(events, [
///     (Level::INFO, "return=7".to_string()),
///     (Level::ERROR, "error=invalid digit found in string".to_string()),
///     (Level::DEBUG, "return=2".to_string()),
///     (Level::WARN, r#"error="3 is odd""#.to_string()),
/// ]);
/// ```
///
/// On an `async fn` the span is created at the call and entered on every poll:
///
/// ```
/// use quorvel::{instrument, recording::Recorder};
///
/// #[instrument(ret)]
/// async fn next(id: u64) -> u64 {
///     id + 1
/// }
///
/// # fn block_on<F: std::future::Future>(f: F) -> F::Output {
/// #     use std::task::{Context, Poll, Wake, Waker};
/// #     struct Spin;
/// #     impl Wake for Spin { fn wake(self: std::sync::Arc<Self>) {} }
/// #     let waker = Waker::from(std::sync::Arc::new(Spin));
/// #     let mut f = std::pin::pin!(f);
/// #     let mut cx = Context::from_waker(&waker);
/// #     loop { if let Poll::Ready(v) = f.as_mut().poll(&mut cx) { return v; } }
/// # }
/// let rec = Recorder::new();
/// assert_eq!(rec.run(|| block_on(next(1))), 2);
/// rec.assert_lines(&["new next{id=1}", "enter next", "event[INFO] next: return=2", "exit next", "close next"]);
/// ```
///
/// The full reference (every argument, how parameters are recorded, async-trait bodies,
/// errors and warnings) is the documentation of the `quorvel-macros` crate.
pub use quorvel_macros::instrument;

// What the macros and the generated code need from this crate; not part of its interface.
#[doc(hidden)]
#[path = "private.rs"]
pub mod __private;
