// Outer attributes stay in front of the visibility, inner attributes open the new body,
// and the attributes of the matched block stay in front of `async`.
#[instrument]
#[inline]
pub(crate) fn f() -> impl Future<Output = ()> {
    #![allow(unreachable_code)]
    #[allow(unreachable_code)]
    async move { return; }
}
