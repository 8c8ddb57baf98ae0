// A body ending in a bare `async` block: `move` is written, no `Box::pin` is added.
#[instrument(ret)]
fn double(x: u8) -> impl Future<Output = u8> {
    async { x * 2 }
}
