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

pub use instrument::{Instrument, Instrumented};
pub use level::{Level, LevelFilter, ParseLevelError};
pub use metadata::Metadata;
pub use span::{Id, Span};

/// Runs a function inside a span on every call; see the `quorvel-macros` crate.
pub use quorvel_macros::instrument;

// What the macros need from this crate; not part of its interface.
#[doc(hidden)]
pub mod __private {
    pub use crate::collect::{dispatch_event, interested, Parent};

    /// A field written as a raw identifier (`r#type`) is named without its `r#`.
    #[inline]
    pub fn field_name(name: &'static str) -> &'static str {
        name.strip_prefix("r#").unwrap_or(name)
    }
}
