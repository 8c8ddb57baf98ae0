// Events go inside the future too; the path the source used for `Box::pin` does not matter,
// the call is written out with its absolute path.
#[instrument(err, ret, level = "debug")]
fn save(&self) -> Pin<Box<dyn Future<Output = Result<u8, Error>> + Send + '_>> {
    std::boxed::Box::pin(async move { self.store().await })
}
