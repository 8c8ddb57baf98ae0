//! `#[instrument]`: run every call of a function inside a span of the `quorvel` runtime.
//!
//! ```
//! use quorvel::instrument;
//!
//! #[instrument(level = "debug", skip(buf), ret)]
//! fn read(fd: u32, buf: Vec<u8>) -> usize {
//!     buf.len()
//! }
//! # assert_eq!(read(3, vec![1, 2]), 2);
//! ```
//!
//! The expansion is done by an engine written in C++, compiled by this crate's build script
//! with the machine's C++ compiler; the crate has no dependencies.

extern crate proc_macro;

// The compiler boundary: built optimised by the build script when it can be, else here.
// Rustdoc (documentation and doctests) and rust-analyzer get the build script's cfg but not the
// library's path, so they read the module; the code is the same file either way. The bridge's
// own tests (host/bridge_test.rs) run with the module.
#[cfg(all(quorvel_bridge_lib, not(any(test, doc, doctest, rust_analyzer))))]
extern crate quorvel_macros_bridge as bridge;
#[cfg(not(all(quorvel_bridge_lib, not(any(test, doc, doctest, rust_analyzer)))))]
#[path = "host/bridge.rs"]
mod bridge;

use proc_macro::TokenStream;

/// Instruments a function: every call runs inside a span of the `quorvel` runtime, named after
/// the function, whose fields record the function's parameters.
///
/// Use it through the runtime's re-export, `use quorvel::instrument;`, with `quorvel` as a
/// dependency (the generated code calls it). Spans are recorded once a collector is installed;
/// here the runtime's `Recorder`, which keeps what it sees, shows what the span records:
///
/// ```
/// use quorvel::{instrument, recording::Recorder};
///
/// #[instrument(level = "debug", skip(buf), ret)]
/// fn read(fd: u32, buf: Vec<u8>) -> usize {
///     buf.len()
/// }
///
/// let recorder = Recorder::new();
/// assert_eq!(recorder.run(|| read(3, vec![1, 2])), 2);
/// recorder.assert_lines(&[
///     "new read{fd=3}",
///     "enter read",
///     "event[DEBUG] read: return=2",
///     "exit read",
///     "close read",
/// ]);
/// ```
///
/// For people rather than tests, `quorvel::console::Console` prints lines such as
/// `DEBUG read{fd=3}: return=2`. More examples are in the documentation of the runtime's
/// re-export, `quorvel::instrument`.
///
/// # What it generates
///
/// The function keeps its attributes, visibility and signature as written; only the body
/// changes. The generated code calls the runtime through absolute `::quorvel::` paths only.
///
/// - **A synchronous function** creates its span and enters it only when the span's level is
///   enabled (`::quorvel::level_enabled!`); otherwise no span is built at all and the body
///   runs as written. The span stays entered until the body has produced its value.
/// - **An `async fn`** always creates its span, and wraps the body's future with
///   `::quorvel::Instrument::instrument` unless the span is disabled: the span is entered each
///   time the future is polled and exited whenever it yields.
/// - **An async-trait style body** — a synchronous function whose body ends in
///   `Box::pin(async move { ... })`, a bare `async { ... }` block, or `Box::pin(__inner(..))`
///   of an inner `async fn` declared in the body — has its instrumentation moved into that
///   future or inner function, so the span covers the work rather than the construction of
///   the future. The span still carries the outer function's name, and its parameters; an
///   inner function's `_self` parameter is recorded as `self`, and `Self` in custom field
///   values means the implementing type. For a trailing `async` block, the span is built when
///   the function is called, before the body's statements run: its fields show the
///   parameters as they were passed, and the future captures only the span besides what the
///   body itself moves into it.
///
/// With `ret` or `err`, a synchronous body runs inside a closure that is called once, so a
/// `return` in the body still reaches the event (the body may return a borrow of a
/// parameter, `&mut self.v`). On stable Rust a closure cannot be `#[track_caller]`, so in a
/// `#[track_caller]` function with `ret` or `err`, `Location::caller()` in the body reports
/// the body itself rather than the function's caller; without `ret` and `err` it reports the
/// caller.
///
/// # Parameters
///
/// Every identifier that a parameter binds becomes a field of the span, named as written,
/// `self` included. A parameter whose written type is one of `bool`, `str`, the integer and
/// float primitives, `String`, the `NonZero*` integers or `Wrapping` (behind any number of
/// references, under any module path) is recorded as itself; everything else is recorded
/// through `::quorvel::field::debug`, and so must implement `Debug`. Identifiers bound inside
/// a tuple or struct pattern always use debug formatting. Only the written type is looked at:
/// a type alias of `u8` is recorded through `Debug`.
///
/// # Arguments
///
/// All are optional and may come in any order; commas between them are optional.
///
/// - `name = "fetch"`, or a bare string literal `"fetch"`, names the span (default: the
///   function's name). An identifier naming a `&'static str` constant works too:
///   `name = SPAN_NAME`.
/// - `target = "app::db"` sets the span's and the events' target (default: `module_path!()`).
/// - `level = "debug"` sets the span's level: `"trace"`, `"debug"`, `"info"`, `"warn"` or
///   `"error"` in any letter case, a number `1` (trace) to `5` (error), or a path to a level
///   such as `Level::DEBUG`. The default is `INFO`.
/// - `parent = expr` gives the span an explicit parent (`parent = None` makes it a root; any
///   span or span id works).
/// - `follows_from = expr` records that the span follows from each cause that iterating
///   `expr` yields: `follows_from = causes` with `causes: Vec<Option<quorvel::Id>>`.
/// - `skip(a, b)` leaves those parameters out of the span; `skip_all` leaves out all of them.
///   `skip(self)` leaves out the receiver.
/// - `fields(...)` adds fields: `fields(user = name.len(), ?config, %addr, pending)` — `?`
///   records through `Debug`, `%` through `Display`, and a field without a value is declared
///   empty, to be recorded later. Names may be dotted (`http.method = "GET"`) or an expression
///   in braces (`{ FIELD_NAME } = 1`). A custom field named exactly like a parameter replaces
///   that parameter's field. Values may use the parameters and `self`.
/// - `ret` emits an event with the returned value, `return = ?value`, at the span's level when
///   the function returns. `ret(Display)` uses `Display`; `ret(level = "warn")` sets the level.
/// - `err` emits an event with the error, `error = %e`, at `ERROR` when the function returns
///   `Err(e)`; nothing is emitted for `Ok`. `err(Debug)` uses `Debug`; `err(level = "warn")`
///   sets the level. The body must evaluate to a `Result`-like value with `Ok` and `Err`.
///
/// ```
/// # use quorvel::instrument;
/// # #[derive(Debug)] struct Connection;
/// # #[derive(Debug)] struct Row;
/// # #[derive(Debug)] struct DbError;
/// #[instrument(
///     name = "db.query",
///     target = "app::db",
///     level = "debug",
///     skip(conn),
///     fields(table = %table, rows),
///     ret,
///     err(Debug, level = "warn"),
/// )]
/// fn query(conn: &Connection, table: &str, limit: u32) -> Result<Vec<Row>, DbError> {
///     // ...
/// #   Ok(Vec::new())
/// }
/// # let recorder = quorvel::recording::Recorder::new();
/// # recorder.run(|| query(&Connection, "users", 10).unwrap());
/// ```
///
/// # Errors and warnings
///
/// Problems are reported by the compiler, once each, at the place they concern:
///
/// - an argument list that does not parse (such as `level = "loud"`, `name = 3`, a repeated
///   argument, or `skip` together with `skip_all`) is a compile error, and the function follows
///   as written, uninstrumented, so that nothing else fails for want of it; the same for an
///   item that is not a function, a method without a body, and a `const fn`, which cannot be
///   instrumented;
/// - `skip(x)` where no parameter is named `x` gives the error "attempting to skip non-existent
///   parameter" at `x`; the rest of the function is still generated;
/// - a function whose body does not parse is still instrumented, and the compiler reports its
///   syntax errors as it would without the attribute; so is a body without its tail
///   expression, reported at the return type;
/// - input that matches no argument, such as `#[instrument(foo)]`, is skipped with a
///   deprecation warning at it whose note reads "found unrecognized input, expected one of:
///   ..." with the accepted arguments;
/// - a value recorded with `Debug` or `Display` whose type lacks the trait is an error at what
///   asked for it: the parameter (leave it out with `skip(..)` or `skip_all`), `ret`, `err`, or
///   the custom field's value; `err` on a function that does not return a `Result` is an error
///   at `err`.
#[proc_macro_attribute]
pub fn instrument(attr: TokenStream, item: TokenStream) -> TokenStream {
    bridge::expand(attr, item)
}
