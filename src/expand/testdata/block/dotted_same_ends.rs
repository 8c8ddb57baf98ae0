// `a.a` counts as the name `a`: the parameter `a` is dropped.
#[instrument(fields(a.a = 1))]
fn f(a: u8, b: u8) {}
