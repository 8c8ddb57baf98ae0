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

/// `span!` whose values only read places (a variable, its `debug` or `display`, `Empty`): made
/// without a branch at the call site; with no collector, one relaxed load and a branch here. The
/// call site's constants come as arguments, which cost the compiler less to check than a struct.
#[inline(always)]
#[allow(clippy::too_many_arguments)]
pub fn span_now<V: Fields>(
    name: &'static str,
    target: &'static str,
    level: Level,
    module_path: &'static str,
    file: &'static str,
    line: u32,
    names: &[&'static str],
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
    span_slow(&site, Parent::Current, names, &values)
}

#[inline(never)]
fn span_slow(site: &Site, parent: Parent, names: &[&'static str], values: &dyn Fields) -> Span {
    if !collect::wanted(site, crate::metadata::Kind::Span) {
        return Span::none();
    }
    new_span_at(site, parent, names, values)
}

fn new_span_at(site: &Site, parent: Parent, names: &[&'static str], values: &dyn Fields) -> Span {
    let mut span = Span::none();
    values.with_pairs(names, &mut |v| span = Span::from_site(site, parent, v));
    span
}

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

/// `event!` whose values only read places; see [`span_now`].
#[inline(always)]
#[allow(clippy::too_many_arguments)]
pub fn event_now<V: Fields>(
    name: &'static str,
    target: &'static str,
    level: Level,
    module_path: &'static str,
    file: &'static str,
    line: u32,
    names: &[&'static str],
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
        event_slow(&site, names, &values);
    }
}

#[inline(never)]
fn event_slow(site: &Site, names: &[&'static str], values: &dyn Fields) {
    if collect::wanted(site, crate::metadata::Kind::Event) {
        values.with_pairs(names, &mut |v| collect::event_at(site, Parent::Current, v));
    }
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

/// `level_enabled!`: inlined into the call site like [`span_wanted`].
#[inline(always)]
pub fn level_enabled(level: Level) -> bool {
    collect::level_enabled(level)
}

// ---- used by the shape of the generated function body ----

// ---- used for the diagnostics of the generated code ----
