// `a.b` is not the name `a`: the parameter `a` stays.
#[instrument(fields(a.b = 1))]
fn f(a: u8, b: u8) {}
