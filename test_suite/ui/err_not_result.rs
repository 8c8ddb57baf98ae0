// `err` on a function that returns no `Result`: the macro accepts it, the compiler refuses the
// generated `match`.
use quorvel::instrument;

#[instrument(err)]
fn count(items: &[u8]) -> usize {
    items.len()
}

fn main() {
    count(&[1, 2]);
}
