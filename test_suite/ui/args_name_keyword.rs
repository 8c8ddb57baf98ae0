// A keyword is no name: the error names the keyword and points at it.
use quorvel::instrument;

#[instrument(name = self)]
fn work() {}

fn main() {}
