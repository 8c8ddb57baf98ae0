// Attributes, visibility, qualifiers, ABI, generics, trailing commas and the where clause
// come back exactly as written.
#[instrument]
/// Docs are attributes too.
#[inline]
#[must_use]
pub(crate) unsafe extern "C" fn f<'a, T: Copy + 'a, const N: usize,>(a: &'a T, b: [u8; N],) -> u8
where
    T: Send,
    [u8; N]: Sized,
{
    b[0]
}
