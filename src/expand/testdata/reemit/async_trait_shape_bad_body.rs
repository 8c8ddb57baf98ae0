// A body of the async-trait shape that does not parse takes the tolerant path: no rewriting
// of the future, and the function is synchronous because its signature says so.
#[instrument]
fn run(&self) -> Pin<Box<dyn Future<Output = ()> + Send + '_>> {
    Box::pin(async move {
        let = ;
    })
}
