// No return type: the hint declares a `()` and sits before the body as written.
#[instrument]
fn f() {}
