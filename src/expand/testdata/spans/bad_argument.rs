// A bad argument refuses the expansion: the error points at the offending value, and the item
// follows as it came, its own spans and all.
#[instrument(level = 9)]
fn f(a: u8) {}
