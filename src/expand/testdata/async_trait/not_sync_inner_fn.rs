// The boxed call is to an inner function that is not `async`: not detected.
#[instrument]
fn f() -> Pin<Box<dyn Future<Output = ()>>> {
    fn inner() -> impl Future<Output = ()> {
        async {}
    }
    Box::pin(inner())
}
