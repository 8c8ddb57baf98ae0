// Input that matches no argument is skipped with a deprecation warning at it; the function is
// still instrumented. The type error in `main` makes the case fail, so that the warning shows.
use quorvel::instrument;

#[instrument(level = "debug", unknown_thing, ret)]
fn double(n: u32) -> u32 {
    n * 2
}

fn main() {
    let n: u32 = double(2);
    let _: bool = n;
}
