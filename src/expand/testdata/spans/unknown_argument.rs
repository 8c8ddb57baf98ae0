// Input that matches no argument is skipped with a warning, which points at what was skipped.
#[instrument(target = "t" extra)]
fn f() {}
