//! Spans: named periods of time that are entered and exited, with fields.

use core::fmt;
use core::marker::PhantomData;
use core::mem::ManuallyDrop;
use core::num::NonZeroU64;
use std::cell::RefCell;
use std::sync::Arc;

use crate::collect::{self, Attributes, Dispatch, Parent};
use crate::field::{Value, ValueSet};
use crate::metadata::Metadata;

/// A collector's name for one span.
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash, PartialOrd, Ord)]
pub struct Id(NonZeroU64);

impl Id {
    /// The id with number `n`. Panics when `n` is zero.
    pub fn from_u64(n: u64) -> Id {
        Id(NonZeroU64::new(n).expect("span ids are never zero"))
    }

    /// The id's number.
    pub fn into_u64(self) -> u64 {
        self.0.get()
    }
}

/// Something that names a span, or names none: a [`Span`], an [`Id`], an `Option<Id>`, or a
/// reference to one of them. `parent:` and [`Span::follows_from`] take it.
pub trait AsId {
    /// The id of the span named, or `None` (a disabled span names none).
    fn as_id(&self) -> Option<Id>;
}

impl AsId for Span {
    fn as_id(&self) -> Option<Id> {
        self.id()
    }
}

impl AsId for Id {
    fn as_id(&self) -> Option<Id> {
        Some(*self)
    }
}

// The only `Option` impl, so that a bare `None` needs no type annotation.
impl AsId for Option<Id> {
    fn as_id(&self) -> Option<Id> {
        *self
    }
}

impl<T: AsId + ?Sized> AsId for &T {
    fn as_id(&self) -> Option<Id> {
        (**self).as_id()
    }
}

/// A handle to a span. Cloning it makes another handle to the same span; the span closes when
/// the last handle is dropped. A *disabled* span, made when no collector wanted it, does nothing.
#[derive(Clone)]
pub struct Span {
    // Dropped by hand, so that dropping a disabled span is one test inlined into the caller
    // (even unoptimised) rather than a call into the drop glue of the `Option`.
    handle: ManuallyDrop<Option<Arc<Inner>>>,
}

impl Drop for Span {
    #[inline(always)]
    fn drop(&mut self) {
        // A pattern, not `is_some()`: no call in an unoptimised build.
        #[allow(clippy::redundant_pattern_matching)]
        if let Some(_) = self.inner() {
            // SAFETY: the handle is dropped once, here, and never used again.
            unsafe { ManuallyDrop::drop(&mut self.handle) }
        }
    }
}

struct Inner {
    id: Id,
    dispatch: Dispatch,
    metadata: Metadata,
    fields: Box<[&'static str]>,
}

impl Drop for Inner {
    fn drop(&mut self) {
        self.dispatch.collector().close(self.id);
    }
}

thread_local! {
    // The spans entered on this thread, innermost last.
    static STACK: RefCell<Vec<Span>> = const { RefCell::new(Vec::new()) };
}

impl Span {
    /// A disabled span.
    #[inline(always)]
    pub const fn none() -> Span {
        Span {
            handle: ManuallyDrop::new(None),
        }
    }

    #[inline(always)]
    fn inner(&self) -> &Option<Arc<Inner>> {
        // SAFETY: `ManuallyDrop` is `repr(transparent)`. A cast, where `Deref` would be a call in
        // an unoptimised build.
        unsafe {
            &*(&self.handle as *const ManuallyDrop<Option<Arc<Inner>>> as *const Option<Arc<Inner>>)
        }
    }

    /// Creates a span for `dispatch`, which has already said it wants it. The `span!` macro
    /// calls this; use the macro instead.
    #[doc(hidden)]
    pub fn new_with(
        dispatch: Dispatch,
        metadata: Metadata,
        parent: Parent,
        values: &[(&'static str, &dyn Value)],
    ) -> Span {
        let values = ValueSet::new(values);
        let (parent, contextual) = match parent {
            Parent::Current => (current_id(&dispatch), true),
            Parent::Explicit(id) => (id, false),
        };
        let id = dispatch
            .collector()
            .new_span(&Attributes::new(&metadata, values, parent, contextual));
        let fields = values.names().collect();
        Span {
            handle: ManuallyDrop::new(Some(Arc::new(Inner {
                id,
                dispatch,
                metadata,
                fields,
            }))),
        }
    }

    // What `span!` calls once a collector has said it wants the span.
    pub(crate) fn from_site(
        site: &crate::collect::Site,
        parent: Parent,
        values: &[(&'static str, &dyn Value)],
    ) -> Span {
        match collect::current() {
            Some(dispatch) => Span::new_with(
                dispatch,
                site.metadata(crate::metadata::Kind::Span),
                parent,
                values,
            ),
            None => Span::none(),
        }
    }

    /// The span the thread is in: the innermost entered span of the default collector.
    pub fn current() -> Span {
        let Some(dispatch) = collect::current() else {
            return Span::none();
        };
        STACK
            .try_with(|stack| {
                stack
                    .borrow()
                    .iter()
                    .rev()
                    .find(|s| s.belongs_to(&dispatch))
                    .cloned()
            })
            .ok()
            .flatten()
            .unwrap_or_else(Span::none)
    }

    /// Whether the span is disabled: no collector wanted it, so it records nothing.
    #[inline(always)]
    pub fn is_disabled(&self) -> bool {
        // A pattern, not `is_none()`, for the same reason as in `drop`.
        #[allow(clippy::redundant_pattern_matching)]
        let disabled = matches!(self.inner(), None);
        disabled
    }

    /// Same as [`is_disabled`](Span::is_disabled).
    #[inline(always)]
    pub fn is_none(&self) -> bool {
        self.is_disabled()
    }

    /// The collector's id for this span; `None` when disabled.
    pub fn id(&self) -> Option<Id> {
        self.inner().as_ref().map(|inner| inner.id)
    }

    /// The span's metadata; `None` when disabled.
    pub fn metadata(&self) -> Option<&Metadata> {
        self.inner().as_ref().map(|inner| &inner.metadata)
    }

    /// Enters the span on this thread until the returned guard is dropped.
    #[inline(always)]
    pub fn enter(&self) -> Entered<'_> {
        if let Some(inner) = self.inner() {
            self.enter_slow(inner);
        }
        Entered {
            span: self,
            _not_send: PhantomData,
        }
    }

    #[inline(never)]
    fn enter_slow(&self, inner: &Inner) {
        // Push before telling the collector, so that it sees the span as current.
        let _ = STACK.try_with(|stack| stack.borrow_mut().push(self.clone()));
        inner.dispatch.collector().enter(&inner.id);
    }

    /// Runs `f` inside the span.
    pub fn in_scope<T>(&self, f: impl FnOnce() -> T) -> T {
        let _entered = self.enter();
        f()
    }

    /// Notes that this span was caused by `cause` (a span, a reference to one, or an id)
    /// without being its child. Nothing happens when either span is disabled.
    pub fn follows_from(&self, cause: impl AsId) -> &Self {
        if let (Some(inner), Some(cause)) = (self.inner(), cause.as_id()) {
            inner.dispatch.collector().follows_from(&inner.id, &cause);
        }
        self
    }

    /// Records `value` into the field `field`, which must have been declared when the span was
    /// made (typically as `field::Empty`). Undeclared fields are ignored.
    pub fn record<V: Value>(&self, field: &str, value: V) -> &Self {
        if let Some(inner) = self.inner() {
            if let Some(name) = inner.fields.iter().find(|name| **name == field) {
                let entries: [(&'static str, &dyn Value); 1] = [(name, &value)];
                inner
                    .dispatch
                    .collector()
                    .record(&inner.id, &ValueSet::new(&entries));
            }
        }
        self
    }

    fn belongs_to(&self, dispatch: &Dispatch) -> bool {
        self.inner()
            .as_ref()
            .is_some_and(|inner| inner.dispatch.is(dispatch))
    }

    fn same_span(&self, other: &Span) -> bool {
        match (self.inner(), other.inner()) {
            (Some(a), Some(b)) => Arc::ptr_eq(a, b),
            _ => false,
        }
    }
}

impl Default for Span {
    fn default() -> Self {
        Span::none()
    }
}

impl fmt::Debug for Span {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self.inner() {
            Some(inner) => f
                .debug_struct("Span")
                .field("name", &inner.metadata.name())
                .field("level", &inner.metadata.level())
                .field("target", &inner.metadata.target())
                .field("id", &inner.id)
                .finish(),
            None => f.write_str("Span::none()"),
        }
    }
}

/// The id of the innermost span entered on this thread that belongs to `dispatch`.
pub(crate) fn current_id(dispatch: &Dispatch) -> Option<Id> {
    STACK
        .try_with(|stack| {
            stack
                .borrow()
                .iter()
                .rev()
                .find(|s| s.belongs_to(dispatch))?
                .id()
        })
        .ok()
        .flatten()
}

/// Keeps a span entered; exits it when dropped. Returned by [`Span::enter`].
#[must_use = "the span is exited as soon as the guard is dropped"]
pub struct Entered<'a> {
    span: &'a Span,
    // A span is entered on one thread and must be exited on that thread.
    _not_send: PhantomData<*mut ()>,
}

impl Drop for Entered<'_> {
    #[inline(always)]
    fn drop(&mut self) {
        if let Some(inner) = self.span.inner() {
            exit_slow(self.span, inner);
        }
    }
}

#[inline(never)]
fn exit_slow(span: &Span, inner: &Inner) {
    inner.dispatch.collector().exit(&inner.id);
    let _ = STACK.try_with(|stack| {
        let mut stack = stack.borrow_mut();
        // Normally the last one; guards dropped out of order are still matched.
        if let Some(at) = stack.iter().rposition(|s| s.same_span(span)) {
            stack.remove(at);
        }
    });
}

/// A span entered until this is dropped, and owned: dropping it exits the span, then drops
/// the handle. What `#[instrument]` keeps for a synchronous body: one local, always
/// initialised, costs the compiler less to check than a span and a guard borrowing it that are
/// declared without values and assigned behind the enablement test.
#[doc(hidden)]
#[must_use = "the span is exited as soon as the guard is dropped"]
pub struct OwnedEntered {
    // Dropped by hand, so that dropping the guard of a disabled span is one test inlined into
    // its drop glue, with no second call for the span's own.
    span: ManuallyDrop<Span>,
    // As for `Entered`: exited on the thread that entered it.
    _not_send: PhantomData<*mut ()>,
}

impl OwnedEntered {
    /// Nothing entered: the guard of a disabled span.
    pub const NONE: OwnedEntered = OwnedEntered {
        span: ManuallyDrop::new(Span::none()),
        _not_send: PhantomData,
    };

    /// Enters `span` until the guard is dropped.
    #[inline(always)]
    pub fn enter(span: Span) -> OwnedEntered {
        if let Some(inner) = span.inner() {
            span.enter_slow(inner);
        }
        OwnedEntered {
            span: ManuallyDrop::new(span),
            _not_send: PhantomData,
        }
    }

    #[inline(always)]
    fn span(&self) -> &Span {
        // SAFETY: `ManuallyDrop` is `repr(transparent)`; a cast, as in `Span::inner`.
        unsafe { &*(&self.span as *const ManuallyDrop<Span> as *const Span) }
    }
}

impl Drop for OwnedEntered {
    #[inline(always)]
    fn drop(&mut self) {
        let span = self.span();
        if let Some(inner) = span.inner() {
            exit_slow(span, inner);
            // SAFETY: the span is dropped once, here, and never used again. A disabled span
            // holds nothing to drop.
            unsafe { ManuallyDrop::drop(&mut self.span) }
        }
    }
}

impl fmt::Debug for OwnedEntered {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_tuple("OwnedEntered").field(self.span()).finish()
    }
}

impl fmt::Debug for Entered<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_tuple("Entered").field(self.span).finish()
    }
}
