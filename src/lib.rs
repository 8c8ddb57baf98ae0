//! `#[instrument]`: run every call of a function inside a span of the `quorvel` runtime.
//!
//! ```ignore
//! use quorvel::instrument;
//!
//! #[instrument(level = "debug", skip(buf), ret)]
//! fn read(fd: u32, buf: Vec<u8>) -> usize {
//!     buf.len()
//! }
//! ```
//!
//! The expansion is done by an engine written in C++, compiled by this crate's build script
//! with the machine's C++ compiler; the crate has no dependencies.

extern crate proc_macro;

#[path = "host/bridge.rs"]
mod bridge;

use proc_macro::TokenStream;

/// Instruments a function: each call runs inside a span named after it, whose fields record
/// the function's parameters.
///
/// Arguments (all optional, in any order, commas optional): `name = "..."` or a bare string
/// literal, `target = "..."`, `parent = expr`, `follows_from = expr`, `level = "info"` (a
/// level name, a number 1-5 or a path such as `Level::DEBUG`), `skip(a, b)`, `skip_all`,
/// `fields(a = expr, ?b, %c)`, `ret` / `ret(Display, level = ...)` and `err` / `err(Debug)`.
#[proc_macro_attribute]
pub fn instrument(attr: TokenStream, item: TokenStream) -> TokenStream {
    bridge::expand(attr, item)
}
