// Parameters of by-value types are recorded as themselves, the rest through the debug
// wrapper; bindings inside a destructuring pattern always go through it.
#[instrument]
fn f(a: u8, s: String, v: Vec<u8>, (b, c): (u8, u8), r: &str) {}
