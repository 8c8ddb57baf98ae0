//! Running futures inside spans.

use core::fmt;
use core::future::Future;
use core::mem::ManuallyDrop;
use core::pin::Pin;
use core::task::{Context, Poll};

use crate::Span;

/// Attaches a span to a future: the span is entered each time the future is polled and
/// exited when the poll returns, so that everything the future does is inside it.
pub trait Instrument: Future + Sized {
    /// Wraps the future so that `span` is entered on every poll (and while it is dropped).
    #[inline(always)]
    fn instrument(self, span: Span) -> Instrumented<Self> {
        Instrumented {
            inner: ManuallyDrop::new(self),
            span: ManuallyDrop::new(span),
            done: false,
        }
    }

    /// Wraps the future in the span that is current now.
    fn in_current_span(self) -> Instrumented<Self> {
        self.instrument(Span::current())
    }
}

impl<F: Future> Instrument for F {}

/// A future that runs inside a span; see [`Instrument`].
#[must_use = "futures do nothing unless polled"]
pub struct Instrumented<F> {
    // Both dropped by hand in `Drop`, `inner` inside the span. Reached through pointer casts
    // rather than `Deref`, and dropped with `drop_in_place`: in an unoptimised build each of
    // those would be a call, on every poll and every drop.
    inner: ManuallyDrop<F>,
    span: ManuallyDrop<Span>,
    // Whether `inner` returned `Ready`; a finished future has nothing left to do when dropped.
    done: bool,
}

impl<F> Instrumented<F> {
    /// The span the future runs in.
    #[inline(always)]
    pub fn span(&self) -> &Span {
        // SAFETY: `ManuallyDrop` is `repr(transparent)`.
        unsafe { &*(&self.span as *const ManuallyDrop<Span> as *const Span) }
    }
}

impl<F: fmt::Debug> fmt::Debug for Instrumented<F> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("Instrumented")
            .field("inner", &*self.inner)
            .field("span", self.span())
            .field("done", &self.done)
            .finish()
    }
}

impl<F: Future> Future for Instrumented<F> {
    type Output = F::Output;

    // Inlined into the caller's poll even unoptimised, so that with a disabled span the
    // wrapper costs one test there.
    #[inline(always)]
    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<F::Output> {
        // SAFETY: `inner` is structurally pinned: it is never moved out of `self`, only polled
        // through this pinned reference and dropped in place. `span` is not pinned.
        // `ManuallyDrop` is `repr(transparent)`.
        let this = unsafe { self.get_unchecked_mut() };
        let inner = unsafe {
            Pin::new_unchecked(&mut *(&mut this.inner as *mut ManuallyDrop<F> as *mut F))
        };
        let poll = if this.span().is_disabled() {
            inner.poll(cx)
        } else {
            let _entered = this.span().enter();
            inner.poll(cx)
        };
        this.done = matches!(poll, Poll::Ready(_));
        poll
    }
}

impl<F> Drop for Instrumented<F> {
    #[inline(always)]
    fn drop(&mut self) {
        let inner = &mut self.inner as *mut ManuallyDrop<F> as *mut F;
        if self.span().is_disabled() {
            // SAFETY: `inner` is dropped exactly once, here, and never used again. A disabled
            // span holds nothing to drop.
            unsafe { core::ptr::drop_in_place(inner) }
            return;
        }
        if self.done {
            // SAFETY: as above.
            unsafe { core::ptr::drop_in_place(inner) }
        } else {
            // What an unfinished future's locals do when dropped belongs to the span too.
            let _entered = self.span().enter();
            // SAFETY: as above.
            unsafe { core::ptr::drop_in_place(inner) }
        }
        // SAFETY: the span is dropped once, here, after the guard that borrowed it.
        unsafe { core::ptr::drop_in_place(&mut self.span as *mut ManuallyDrop<Span> as *mut Span) }
    }
}
