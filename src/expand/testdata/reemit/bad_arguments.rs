// An argument list that does not parse: its error, then the function as it came, uninstrumented.
#[instrument(level = "verbose")]
fn f() {}
