// A skip of a parameter that does not exist is reported at the name written in `skip`.
#[instrument(skip(b))]
fn f(a: u8) {}
