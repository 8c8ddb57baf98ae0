// An `async fn` is never an async-trait body, whatever it ends in: it is instrumented as an
// ordinary asynchronous function.
#[instrument]
async fn f() -> Pin<Box<dyn Future<Output = ()>>> {
    Box::pin(async move {})
}
