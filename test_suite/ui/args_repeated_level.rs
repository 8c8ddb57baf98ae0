// A second `level` is refused at its own keyword, and the function is gone.
use quorvel::instrument;

#[instrument(level = "debug", level = "info")]
fn work() {}

fn main() {}
