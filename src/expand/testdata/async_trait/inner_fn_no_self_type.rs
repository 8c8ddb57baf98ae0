// `_self: &&Widget`: after one reference is removed the type is still a reference, so no
// self type is found; `_self` is recorded under its own name and field values are left alone.
#[instrument(fields(id = self.id))]
fn run(&self) -> Pin<Box<dyn Future<Output = u32> + Send + '_>> {
    async fn __run(_self: &&Widget) -> u32 {
        _self.id
    }
    Box::pin(__run(&self))
}
