// The bare attribute on a synchronous function: the span is created and entered only when
// its level is enabled, and the body block is inlined after the guard.
#[instrument]
fn f() {}
