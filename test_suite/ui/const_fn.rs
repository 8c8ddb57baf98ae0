// A `const fn` cannot hold a span; the attribute is refused at its own place.
use quorvel::instrument;

#[instrument]
const fn answer() -> u8 {
    42
}

fn main() {}
