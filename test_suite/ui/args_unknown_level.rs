// A level name that is none of the five points at the string literal.
use quorvel::instrument;

#[instrument(level = "verbose")]
fn work() {}

fn main() {}
