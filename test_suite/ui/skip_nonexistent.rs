// `skip` of a name that no parameter has: the error points at that name.
use quorvel::instrument;

#[instrument(skip(nonexistent), ret)]
fn add(a: u8, b: u8) -> u8 {
    a + b
}

fn main() {
    add(1, 2);
}
