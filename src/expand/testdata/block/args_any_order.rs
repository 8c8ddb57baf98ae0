// The order of the arguments does not matter: target and parent come first, then the level,
// then the name (always followed by a comma).
#[instrument(name = "load", parent = None, target = "db", level = "debug")]
fn fetch(id: u32) {}
