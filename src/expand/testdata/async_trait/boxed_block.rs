// The shape async-trait style macros write: the span moves into the boxed `async move`
// block, recording the outer function's parameters; the outer function has no span.
#[instrument]
fn fetch(&self, key: u32) -> Pin<Box<dyn Future<Output = u32> + Send + '_>> {
    Box::pin(async move { self.load(key).await })
}
