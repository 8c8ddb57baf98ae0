//! Running futures inside spans.

use core::future::Future;
use core::mem::ManuallyDrop;
use core::pin::Pin;
use core::task::{Context, Poll};

use crate::Span;

/// Attaches a span to a future: the span is entered each time the future is polled and
/// exited when the poll returns, so that everything the future does is inside it.
pub trait Instrument: Future + Sized {
    /// Wraps the future so that `span` is entered on every poll (and while it is dropped).
    fn instrument(self, span: Span) -> Instrumented<Self> {
        Instrumented {
            inner: ManuallyDrop::new(self),
            span,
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
#[derive(Debug)]
#[must_use = "futures do nothing unless polled"]
pub struct Instrumented<F> {
    // Dropped by hand in `Drop`, inside the span.
    inner: ManuallyDrop<F>,
    span: Span,
    // Whether `inner` returned `Ready`; a finished future has nothing left to do when dropped.
    done: bool,
}

impl<F> Instrumented<F> {
    /// The span the future runs in.
    pub fn span(&self) -> &Span {
        &self.span
    }
}

impl<F: Future> Future for Instrumented<F> {
    type Output = F::Output;

    // Inlined, so that with a disabled span the two tests of `enter` fold into the caller's poll.
    #[inline]
    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<F::Output> {
        // SAFETY: `inner` is structurally pinned: it is never moved out of `self`, only polled
        // through this pinned reference and dropped in place. `span` is not pinned.
        let this = unsafe { self.get_unchecked_mut() };
        let _entered = this.span.enter();
        let inner = unsafe { Pin::new_unchecked(&mut *this.inner) };
        let poll = inner.poll(cx);
        this.done = poll.is_ready();
        poll
    }
}

impl<F> Drop for Instrumented<F> {
    #[inline]
    fn drop(&mut self) {
        // What an unfinished future's locals do when dropped belongs to the span too.
        let _entered = (!self.done).then(|| self.span.enter());
        // SAFETY: `inner` is dropped exactly once, here, and never used again.
        unsafe { ManuallyDrop::drop(&mut self.inner) }
    }
}
