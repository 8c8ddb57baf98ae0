// A parameter's field is written at the parameter: its name, and the debug wrapper's check
// that the type can be formatted, so that a type without `Debug` is reported there.
#[instrument]
fn f(a: u8, v: Vec<u8>) {}
