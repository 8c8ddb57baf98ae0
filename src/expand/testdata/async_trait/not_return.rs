// The last statement is a `return` expression, not a call: not detected.
#[instrument]
fn f() -> Pin<Box<dyn Future<Output = ()>>> {
    return Box::pin(async move {});
}
