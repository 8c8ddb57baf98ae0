// Only the first argument of `Box::pin` is looked at; the rewrite is the one-argument call,
// so the extra argument is gone.
#[instrument]
fn f() -> Pin<Box<dyn Future<Output = ()>>> {
    Box::pin(async move { work().await }, extra)
}
