//! Collectors, the default collector, and the global level filter.
//!
//! A [`Collector`] receives everything spans and events do. The collector in use on a thread is
//! its *default*: the innermost one set with [`set_default`] or [`with_default`] on that thread,
//! or else the one given to [`set_global_default`]. Without any collector every span is disabled,
//! which costs one relaxed atomic load and no allocation.

use core::fmt;
use core::sync::atomic::{AtomicU8, AtomicUsize, Ordering};
use std::cell::RefCell;
use std::sync::{Arc, OnceLock};

use crate::field::ValueSet;
use crate::metadata::Metadata;
use crate::span::Id;
use crate::{Level, LevelFilter};

/// Receives spans and events and does something with them: records, prints, counts.
///
/// Only the methods that create spans and take events must be written; the others do nothing
/// by default. Callbacks run on the thread that made the call and may run on many threads at once.
pub trait Collector: Send + Sync + 'static {
    /// Whether this collector wants the span or event described by `metadata`.
    /// A span that is not wanted is disabled; an event that is not wanted is not built.
    fn enabled(&self, metadata: &Metadata) -> bool {
        self.max_level_hint().enables(metadata.level())
    }

    /// The most verbose level this collector could want; `level_enabled!` consults it.
    fn max_level_hint(&self) -> LevelFilter {
        LevelFilter::TRACE
    }

    /// A new span; the returned id names it in every later call.
    fn new_span(&self, span: &Attributes<'_>) -> Id;

    /// Values recorded into an existing span with [`Span::record`](crate::Span::record).
    fn record(&self, _span: &Id, _values: &ValueSet<'_>) {}

    /// `span` follows from `cause`: caused by it without being its child.
    fn follows_from(&self, _span: &Id, _cause: &Id) {}

    /// An event.
    fn event(&self, event: &Event<'_>);

    /// The span is entered on this thread.
    fn enter(&self, _span: &Id) {}

    /// The span is exited on this thread.
    fn exit(&self, _span: &Id) {}

    /// The last handle to the span is gone: it will never be entered again.
    fn close(&self, _span: Id) {}
}

/// The parent a new span or event asked for.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub enum Parent {
    /// No parent given: the current span of the thread, if any, becomes the parent.
    Current,
    /// A parent given explicitly; `None` makes a root.
    Explicit(Option<Id>),
}

/// A new span as a collector sees it.
#[derive(Debug)]
pub struct Attributes<'a> {
    metadata: &'a Metadata,
    values: ValueSet<'a>,
    parent: Option<Id>,
    contextual: bool,
}

impl<'a> Attributes<'a> {
    pub(crate) fn new(
        metadata: &'a Metadata,
        values: ValueSet<'a>,
        parent: Option<Id>,
        contextual: bool,
    ) -> Self {
        Attributes {
            metadata,
            values,
            parent,
            contextual,
        }
    }

    /// The span's metadata.
    pub fn metadata(&self) -> &'a Metadata {
        self.metadata
    }

    /// The fields the span was created with (those declared `Empty` have no value yet).
    pub fn values(&self) -> &ValueSet<'a> {
        &self.values
    }

    /// The parent: the explicit one, or the thread's current span when none was given.
    pub fn parent(&self) -> Option<Id> {
        self.parent
    }

    /// Whether the parent came from the current span rather than being given explicitly.
    pub fn is_contextual(&self) -> bool {
        self.contextual
    }
}

/// An event as a collector sees it.
#[derive(Debug)]
pub struct Event<'a> {
    metadata: &'a Metadata,
    values: ValueSet<'a>,
    parent: Option<Id>,
}

impl<'a> Event<'a> {
    /// The event's metadata.
    pub fn metadata(&self) -> &'a Metadata {
        self.metadata
    }

    /// The event's fields.
    pub fn values(&self) -> &ValueSet<'a> {
        &self.values
    }

    /// The span the event happened in: the explicit parent, or the current span.
    pub fn parent(&self) -> Option<Id> {
        self.parent
    }
}

/// A shared handle to a collector.
#[derive(Clone)]
pub struct Dispatch {
    collector: Arc<dyn Collector>,
}

impl Dispatch {
    /// Wraps `collector`.
    pub fn new<C: Collector>(collector: C) -> Self {
        Dispatch {
            collector: Arc::new(collector),
        }
    }

    /// The collector behind this handle.
    pub fn collector(&self) -> &dyn Collector {
        &*self.collector
    }

    /// Whether two handles share one collector.
    pub fn is(&self, other: &Dispatch) -> bool {
        Arc::ptr_eq(&self.collector, &other.collector)
    }
}

impl<C: Collector> From<C> for Dispatch {
    fn from(collector: C) -> Self {
        Dispatch::new(collector)
    }
}

impl fmt::Debug for Dispatch {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("Dispatch(..)")
    }
}

thread_local! {
    static LOCAL_DEFAULT: RefCell<Option<Dispatch>> = const { RefCell::new(None) };
}

static GLOBAL_DEFAULT: OnceLock<Dispatch> = OnceLock::new();

// How many collectors could be listening anywhere: the live `set_default` guards of all threads,
// plus one for a global default. While it is zero, a span or an event is disabled after one
// relaxed load, before any thread-local is looked at. A thread that reads it a moment late sees
// a collector installed on another thread late, which no caller can tell from ordinary timing.
static LISTENERS: AtomicUsize = AtomicUsize::new(0);

/// Whether no collector is installed anywhere (no default on any thread, no global default).
#[inline(always)]
pub(crate) fn nobody_listens() -> bool {
    listeners() == 0
}

// A relaxed load. On x86-64 an aligned load is one `mov` whatever the ordering asked for; written
// as one here because an unoptimised build would otherwise make two nested calls of it
// (`AtomicUsize::load`, `atomic_load`) on every span and event. Not under Miri, which runs no
// inline assembly.
#[cfg(all(target_arch = "x86_64", not(miri)))]
#[inline(always)]
fn listeners() -> usize {
    let value: usize;
    // SAFETY: reads the aligned word of `LISTENERS`, atomically as every aligned load on this
    // architecture is; it writes nothing and leaves the stack and flags alone.
    unsafe {
        core::arch::asm!(
            "mov {value}, qword ptr [{at}]",
            value = out(reg) value,
            at = in(reg) &LISTENERS as *const AtomicUsize,
            options(nostack, readonly, preserves_flags),
        );
    }
    value
}

#[cfg(not(all(target_arch = "x86_64", not(miri))))]
#[inline(always)]
fn listeners() -> usize {
    LISTENERS.load(Ordering::Relaxed)
}

/// Makes `dispatch` the default collector of this thread until the guard is dropped; the
/// previous default comes back then.
pub fn set_default(dispatch: impl Into<Dispatch>) -> DefaultGuard {
    let dispatch = dispatch.into();
    // Counted before it is installed, so that no span made under it sees nobody listening.
    LISTENERS.fetch_add(1, Ordering::Relaxed);
    let previous = LOCAL_DEFAULT.with(|d| d.borrow_mut().replace(dispatch));
    DefaultGuard {
        previous,
        _not_send: core::marker::PhantomData,
    }
}

/// Runs `f` with `dispatch` as this thread's default collector.
pub fn with_default<T>(dispatch: impl Into<Dispatch>, f: impl FnOnce() -> T) -> T {
    let _guard = set_default(dispatch);
    f()
}

/// Restores the previous default collector when dropped; see [`set_default`].
#[must_use = "the collector stops being the default when the guard is dropped"]
pub struct DefaultGuard {
    previous: Option<Dispatch>,
    // The guard restores a thread-local: it must be dropped on the thread that made it.
    _not_send: core::marker::PhantomData<*mut ()>,
}

impl Drop for DefaultGuard {
    fn drop(&mut self) {
        let previous = self.previous.take();
        // During thread teardown the thread-local may already be gone; nothing to restore then.
        let _ = LOCAL_DEFAULT.try_with(|d| *d.borrow_mut() = previous);
        LISTENERS.fetch_sub(1, Ordering::Relaxed);
    }
}

impl fmt::Debug for DefaultGuard {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("DefaultGuard(..)")
    }
}

/// The error of a second [`set_global_default`].
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct SetGlobalDefaultError;

impl fmt::Display for SetGlobalDefaultError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("a global default collector has already been set")
    }
}

impl std::error::Error for SetGlobalDefaultError {}

/// Sets the collector used by threads that have no default of their own. Works once.
pub fn set_global_default(dispatch: impl Into<Dispatch>) -> Result<(), SetGlobalDefaultError> {
    GLOBAL_DEFAULT
        .set(dispatch.into())
        .map_err(|_| SetGlobalDefaultError)?;
    LISTENERS.fetch_add(1, Ordering::Relaxed);
    Ok(())
}

/// Calls `f` with this thread's default collector, or returns `None` when there is none.
pub fn get_default<T>(f: impl FnOnce(&Dispatch) -> T) -> Option<T> {
    if nobody_listens() {
        return None;
    }
    let mut f = Some(f);
    let local = LOCAL_DEFAULT
        .try_with(|d| match d.try_borrow() {
            Ok(d) => d.as_ref().map(|d| (f.take().expect("called once"))(d)),
            // Borrowed mutably: a collector changes defaults from inside a callback.
            Err(_) => None,
        })
        .ok()
        .flatten();
    match (local, f) {
        (Some(result), _) => Some(result),
        (None, Some(f)) => GLOBAL_DEFAULT.get().map(f),
        (None, None) => None,
    }
}

pub(crate) fn current() -> Option<Dispatch> {
    get_default(Dispatch::clone)
}

static MAX_LEVEL: AtomicU8 = AtomicU8::new(LevelFilter::TRACE.to_u8());

/// Sets the most verbose level anything is recorded at, for every thread and collector.
/// Spans and events above it are disabled before any collector is asked.
pub fn set_max_level(filter: LevelFilter) {
    MAX_LEVEL.store(filter.to_u8(), Ordering::Relaxed);
}

/// The filter set with [`set_max_level`]; `TRACE` (everything) until then.
pub fn max_level() -> LevelFilter {
    LevelFilter::from_u8(MAX_LEVEL.load(Ordering::Relaxed))
}

/// Whether a span or event at `level` could be recorded here: it passes the global filter and
/// the default collector's level hint. False when there is no collector.
#[inline(always)]
pub fn level_enabled(level: Level) -> bool {
    !nobody_listens() && level_enabled_slow(level)
}

#[inline(never)]
fn level_enabled_slow(level: Level) -> bool {
    max_level().enables(level)
        && get_default(|d| d.collector().max_level_hint().enables(level)).unwrap_or(false)
}

/// What a call site of `span!` or `event!` describes; the macros write it as a struct literal of
/// constants, so that it costs nothing until a collector is asked.
#[doc(hidden)]
#[derive(Debug, Clone, Copy)]
pub struct Site {
    /// The span's name; for an event, a name made from its source location.
    pub name: &'static str,
    /// The target.
    pub target: &'static str,
    /// The level.
    pub level: Level,
    /// The module the call site is in.
    pub module_path: &'static str,
    /// The source file.
    pub file: &'static str,
    /// The source line.
    pub line: u32,
}

impl Site {
    pub(crate) fn metadata(&self, kind: crate::metadata::Kind) -> Metadata {
        Metadata::new(
            self.name,
            self.target,
            self.level,
            kind,
            Some(self.module_path),
            Some(self.file),
            Some(self.line),
        )
    }
}

// Everything but the "nobody listens" test, out of line: the callers inline only that.
#[inline(never)]
pub(crate) fn wanted(site: &Site, kind: crate::metadata::Kind) -> bool {
    max_level().enables(site.level)
        && get_default(|d| d.collector().enabled(&site.metadata(kind))).unwrap_or(false)
}

// An event that `wanted` let through. The default is looked up again (computing a field's value
// may have changed it); without one the event is dropped. The handle is cloned so that the
// collector runs with the thread's default free to change.
pub(crate) fn event_at(
    site: &Site,
    parent: Parent,
    values: &[(&'static str, &dyn crate::field::Value)],
) {
    if let Some(dispatch) = current() {
        let metadata = site.metadata(crate::metadata::Kind::Event);
        dispatch_event(&dispatch, &metadata, parent, ValueSet::new(values));
    }
}

/// The default collector, when it wants what `metadata` describes.
#[doc(hidden)]
pub fn interested(metadata: &Metadata) -> Option<Dispatch> {
    if nobody_listens() || !max_level().enables(metadata.level()) {
        return None;
    }
    current().filter(|d| d.collector().enabled(metadata))
}

/// Hands an event to `dispatch`, finding its span when none was given.
#[doc(hidden)]
pub fn dispatch_event(
    dispatch: &Dispatch,
    metadata: &Metadata,
    parent: Parent,
    values: ValueSet<'_>,
) {
    let parent = match parent {
        Parent::Current => crate::span::current_id(dispatch),
        Parent::Explicit(id) => id,
    };
    dispatch.collector().event(&Event {
        metadata,
        values,
        parent,
    });
}
