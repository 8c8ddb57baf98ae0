// A custom field named like a parameter replaces the parameter's field.
#[instrument(fields(a = 1))]
fn f(a: u8, b: u8) {}
