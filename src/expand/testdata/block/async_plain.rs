// The bare attribute on an `async fn`: the span always exists, and the body's future is
// wrapped in it unless it is disabled.
#[instrument]
async fn f() {}
