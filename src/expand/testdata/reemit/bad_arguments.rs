// An argument list that does not parse leaves only its error: the function is gone.
#[instrument(level = "verbose")]
fn f() {}
