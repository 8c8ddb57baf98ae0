// `Box::pin()` with no argument: not detected (the compiler reports the call).
#[instrument]
fn f() -> Pin<Box<dyn Future<Output = ()>>> {
    Box::pin()
}
