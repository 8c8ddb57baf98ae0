// Every `impl Trait` of the return type becomes `_` in the hint, however deep it sits; the
// signature keeps what was written. A macro in type position, which may expand to one, is
// erased whole, not looked into.
#[instrument]
fn f() -> (
    Box<impl Fn(impl Into<u8>) -> impl Copy + Send>,
    Vec<impl Debug>,
    &'static dyn Iterator<Item = impl Display>,
    [impl Copy; 2],
    <impl Tr as Other>::Out,
    *const (impl Sized,),
    m!(impl X),
) {
    todo!()
}
