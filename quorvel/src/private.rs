//! What the runtime's macros and the code `#[instrument]` writes need from this crate; not
//! part of its interface, and free to change with the macro crate.

// ---- used by the runtime's own macros ----

pub use crate::collect::{dispatch_event, interested, Parent};

use crate::collect::{self, Site};
use crate::field::Fields;
use crate::span::Id;
use crate::{Level, Span};

/// A field written as a raw identifier (`r#type`) is named without its `r#`.
#[inline]
pub fn field_name(name: &'static str) -> &'static str {
    name.strip_prefix("r#").unwrap_or(name)
}

/// What a call site of `span!` or `event!` knows before anything is asked: a struct literal of
/// constants, which the compiler turns into one static per call site.
pub type CallSite = Site;

/// The values of a span or an event, named.
pub type Values<'a> = crate::field::Pairs<'a>;

/// Whether a collector wants the span of `site`. Inlined into the call site, so that with no
/// collector installed it is one relaxed load and a branch, even unoptimised.
#[inline(always)]
pub fn span_wanted(site: &Site) -> bool {
    !collect::nobody_listens() && collect::wanted(site, crate::metadata::Kind::Span)
}

/// Whether a collector wants the event of `site`; see [`span_wanted`].
#[inline(always)]
pub fn event_wanted(site: &Site) -> bool {
    !collect::nobody_listens() && collect::wanted(site, crate::metadata::Kind::Event)
}

/// A disabled span as a constant: no call for the compiler to check where one is made.
pub const NO_SPAN: Span = Span::none();

fn new_span_at(site: &Site, parent: Parent, names: &[&'static str], values: &dyn Fields) -> Span {
    let mut span = Span::none();
    values.with_pairs(names, &mut |v| span = Span::from_site(site, parent, v));
    span
}

// ---- spans and events whose values only read places ----
//
// What `span!` and `event!` make, and `#[instrument]` writes, where every value only reads a
// place (a variable, its `debug` or `display`, `Empty`): no branch at the call site; with no
// collector, one relaxed load and a branch here. The call site's constants come as arguments,
// which cost the compiler less to check than a struct, and the field names as one string,
// `"a,b"` (a trailing comma is allowed): one literal costs less than an array of them, which
// the compiler promotes to a constant of its own in every function (about 0.19 M instructions
// and 6 KB of memory per function to check). The names are split only once a collector wants
// the span or the event.

/// The span and guard of a synchronous body: with the level disabled, no span is made and
/// nothing is entered; otherwise the span, entered until the guard is dropped.
#[inline(always)]
#[allow(clippy::too_many_arguments)]
pub fn enter_span<V: Fields>(
    name: &'static str,
    target: &'static str,
    level: Level,
    module_path: &'static str,
    file: &'static str,
    line: u32,
    names: &'static str,
    values: V,
) -> Guard {
    if !collect::level_enabled(level) {
        return Guard::NONE;
    }
    Guard::enter(make_span(
        name,
        target,
        level,
        module_path,
        file,
        line,
        names,
        values,
    ))
}

/// A span, as `span!` makes it; the span of an `async fn`.
#[inline(always)]
#[allow(clippy::too_many_arguments)]
pub fn make_span<V: Fields>(
    name: &'static str,
    target: &'static str,
    level: Level,
    module_path: &'static str,
    file: &'static str,
    line: u32,
    names: &'static str,
    values: V,
) -> Span {
    if collect::nobody_listens() {
        return NO_SPAN;
    }
    let site = Site {
        name,
        target,
        level,
        module_path,
        file,
        line,
    };
    make_span_slow(&site, names, &values)
}

#[inline(never)]
fn make_span_slow(site: &Site, names: &'static str, values: &dyn Fields) -> Span {
    if !collect::wanted(site, crate::metadata::Kind::Span) {
        return Span::none();
    }
    let mut span = Span::none();
    values.with_joined(names, &mut |v| {
        span = Span::from_site(site, Parent::Current, v)
    });
    span
}

/// An event, as `event!` makes it; the `ret` or `err` event.
#[inline(always)]
#[allow(clippy::too_many_arguments)]
pub fn emit_event<V: Fields>(
    name: &'static str,
    target: &'static str,
    level: Level,
    module_path: &'static str,
    file: &'static str,
    line: u32,
    names: &'static str,
    values: V,
) {
    if !collect::nobody_listens() {
        let site = Site {
            name,
            target,
            level,
            module_path,
            file,
            line,
        };
        emit_event_slow(&site, names, &values);
    }
}

#[inline(never)]
fn emit_event_slow(site: &Site, names: &'static str, values: &dyn Fields) {
    if collect::wanted(site, crate::metadata::Kind::Event) {
        values.with_joined(names, &mut |v| collect::event_at(site, Parent::Current, v));
    }
}

/// The guard of a synchronous body: it owns its span.
pub use crate::span::OwnedEntered as Guard;

/// `span!` once [`span_wanted`] said yes.
pub fn new_span<V: Fields>(site: &Site, names: &[&'static str], values: V) -> Span {
    new_span_at(site, Parent::Current, names, &values)
}

/// `span!` with `parent:` once [`span_wanted`] said yes.
pub fn new_span_in<V: Fields>(
    site: &Site,
    parent: Option<Id>,
    names: &[&'static str],
    values: V,
) -> Span {
    new_span_at(site, Parent::Explicit(parent), names, &values)
}

/// `event!` once [`event_wanted`] said yes.
pub fn event<V: Fields>(site: &Site, names: &[&'static str], values: V) {
    values.with_pairs(names, &mut |v| collect::event_at(site, Parent::Current, v));
}

/// `event!` with `parent:` once [`event_wanted`] said yes.
pub fn event_in<V: Fields>(site: &Site, parent: Option<Id>, names: &[&'static str], values: V) {
    values.with_pairs(names, &mut |v| {
        collect::event_at(site, Parent::Explicit(parent), v)
    });
}

/// `level_enabled!`, and the enablement test `#[instrument]` writes: inlined into the call site
/// like [`span_wanted`].
#[inline(always)]
pub fn level_enabled(level: Level) -> bool {
    collect::level_enabled(level)
}

// ---- used by the shape of the generated function body ----

/// A checked value recorded with `Debug` or `Display`, as `#[instrument]` writes it:
/// `::quorvel::__private::debug(::quorvel::__private::ParamDebug::param_debug(&a))`. The runtime's
/// macros take it for a value that only reads a place.
pub use crate::field::{debug, display};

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
//
// A value the generated code records through a formatting trait first passes through one of
// these, spanned at the user's token that asked for it (the parameter, `ret`, `err`, the
// field's value): a type without the trait is one error there, saying what needs it and how
// to leave it out, and the `&dyn` they return satisfies everything after them.

use core::fmt::{Debug, Display};

macro_rules! format_check {
    ($(#[$note:meta])* $name:ident, $fmt:ident, $method:ident) => {
        $(#[$note])*
        pub trait $name {
            /// The value as a formatting trait object.
            fn $method(&self) -> &dyn $fmt;
        }
        impl<T: $fmt> $name for T {
            #[inline]
            fn $method(&self) -> &dyn $fmt {
                self
            }
        }
    };
}

format_check!(
    #[diagnostic::on_unimplemented(
        message = "`{Self}` doesn't implement `Debug`, which `#[instrument]` needs to record this parameter",
        label = "this parameter is recorded as a field of the span with `Debug`",
        note = "leave it out of the span with `#[instrument(skip(..))]` naming it, or `skip_all`; or implement `Debug` for `{Self}`"
    )]
    ParamDebug,
    Debug,
    param_debug
);
format_check!(
    #[diagnostic::on_unimplemented(
        message = "`{Self}` doesn't implement `Debug`, which `ret` needs to record the returned value",
        label = "`ret` records the returned value with `Debug`",
        note = "`ret(Display)` records it with `Display`; or leave `ret` out"
    )]
    RetDebug,
    Debug,
    ret_debug
);
format_check!(
    #[diagnostic::on_unimplemented(
        message = "`{Self}` doesn't implement `Display`, which `ret(Display)` needs to record the returned value",
        label = "`ret(Display)` records the returned value with `Display`",
        note = "`ret` alone records it with `Debug`; or leave `ret` out"
    )]
    RetDisplay,
    Display,
    ret_display
);
format_check!(
    #[diagnostic::on_unimplemented(
        message = "`{Self}` doesn't implement `Display`, which `err` needs to record the error",
        label = "`err` records the error with `Display`",
        note = "`err(Debug)` records it with `Debug`; or leave `err` out"
    )]
    ErrDisplay,
    Display,
    err_display
);
format_check!(
    #[diagnostic::on_unimplemented(
        message = "`{Self}` doesn't implement `Debug`, which `err(Debug)` needs to record the error",
        label = "`err(Debug)` records the error with `Debug`",
        note = "`err` alone records it with `Display`; or leave `err` out"
    )]
    ErrDebug,
    Debug,
    err_debug
);
format_check!(
    #[diagnostic::on_unimplemented(
        message = "`{Self}` doesn't implement `Debug`, which the field's `?` needs",
        label = "this field's value is recorded with `Debug` (`?`)",
        note = "record it with `%` (`Display`), or by value without a sigil; or leave the field out"
    )]
    FieldDebug,
    Debug,
    field_debug
);
format_check!(
    #[diagnostic::on_unimplemented(
        message = "`{Self}` doesn't implement `Display`, which the field's `%` needs",
        label = "this field's value is recorded with `Display` (`%`)",
        note = "record it with `?` (`Debug`), or by value without a sigil; or leave the field out"
    )]
    FieldDisplay,
    Display,
    field_display
);

/// What `err` needs of a function's value: it is a `Result`, taken apart and rebuilt as the
/// function's own type.
#[diagnostic::on_unimplemented(
    message = "`err` needs a function that returns `Result`, not `{Self}`",
    label = "`err` records the error of an `Err` result",
    note = "leave `err` out, or return a `Result`"
)]
pub trait ErrResult {
    /// The `Ok` value's type.
    type Ok;
    /// The `Err` value's type.
    type Err;
    /// The value as a `Result`.
    fn into_result(self) -> Result<Self::Ok, Self::Err>;
    /// The value of an `Ok`.
    fn from_ok(value: Self::Ok) -> Self;
    /// The value of an `Err`.
    fn from_err(error: Self::Err) -> Self;
}

impl<T, E> ErrResult for Result<T, E> {
    type Ok = T;
    type Err = E;
    #[inline]
    fn into_result(self) -> Self {
        self
    }
    #[inline(always)]
    fn from_ok(value: T) -> Self {
        Ok(value)
    }
    #[inline(always)]
    fn from_err(error: E) -> Self {
        Err(error)
    }
}
