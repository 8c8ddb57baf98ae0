// The second `a` in `skip(...)` is the one reported.
use quorvel::instrument;

#[instrument(skip(a, b, a))]
fn work(a: u8, b: u8) -> u8 {
    a + b
}

fn main() {}
