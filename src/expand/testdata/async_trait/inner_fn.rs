// An inner `async fn` called through `Box::pin`: it is the one instrumented, with the span
// named after the outer function and `_self` recorded as `self`. `self` in field values
// becomes `_self`, and `Self` in type position the found self type `Widget`; `Self::new()`
// is a path expression and stays. The `Box::pin(..)` statement stays as written.
#[instrument(skip(x), fields(id = self.id, kind = <Self as Named>::NAME, fresh = Self::new().id))]
fn run(&self, x: u32) -> Pin<Box<dyn Future<Output = u32> + Send + '_>> {
    async fn __run(_self: &Widget, x: u32) -> u32 {
        _self.id + x
    }
    Box::pin(__run(self, x))
}
