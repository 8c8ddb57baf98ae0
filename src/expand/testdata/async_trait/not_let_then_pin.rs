// The future is built by a `let` and boxed by name: nothing to move the span into, so the
// function is instrumented as an ordinary one.
#[instrument]
fn f() -> Pin<Box<dyn Future<Output = ()>>> {
    let fut = async move {};
    Box::pin(fut)
}
