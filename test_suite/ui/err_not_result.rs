// `err` on a function that returns no `Result`: one error at `err` that says so, for each
// shape the body takes (with `ret` too, and in an `async fn`).
use quorvel::instrument;

#[instrument(err)]
fn count(items: &[u8]) -> usize {
    items.len()
}

#[instrument(ret, err)]
fn both(n: u8) -> u8 {
    n
}

#[instrument(err)]
async fn later(n: u8) -> u8 {
    n
}

#[instrument(ret, err(Debug))]
async fn later_both(n: u8) -> u8 {
    n
}

fn main() {
    count(&[1, 2]);
    both(1);
    drop(later(1));
    drop(later_both(1));
}
