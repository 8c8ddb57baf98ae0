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

/// A value of any type, for the dead `if false { return fake_return::<T>(); }` that pins an
/// instrumented body's type to the declared return type. Never called. Unlike a diverging
/// `loop {}`, a call needs no `allow(unreachable_code)`, which a `forbid` in the user's crate
/// would refuse.
#[inline(always)]
pub fn fake_return<T>() -> T {
    unreachable!("the return-type hint of #[instrument] never runs")
}

/// Runs the body of a function with `ret` or `err`, written as a closure so that a `return`
/// in it ends only the closure. Taking it as `FnOnce` makes it one: the body may then hand out
/// a borrow of what it captured (`&mut self.v` from a captured `&mut self`), which a closure
/// called where it stands, and so inferred `FnMut`, may not.
#[inline(always)]
pub fn call_once<R>(body: impl FnOnce() -> R) -> R {
    body()
}

// ---- used for the diagnostics of the generated code ----
