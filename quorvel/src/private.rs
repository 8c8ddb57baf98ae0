//! What the runtime's macros and the code `#[instrument]` writes need from this crate; not
//! part of its interface, and free to change with the macro crate.

// ---- used by the runtime's own macros ----

pub use crate::collect::{dispatch_event, interested, Parent};

/// A field written as a raw identifier (`r#type`) is named without its `r#`.
#[inline]
pub fn field_name(name: &'static str) -> &'static str {
    name.strip_prefix("r#").unwrap_or(name)
}

// ---- used by the shape of the generated function body ----

// ---- used for the diagnostics of the generated code ----
