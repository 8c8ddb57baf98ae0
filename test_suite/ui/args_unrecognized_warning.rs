// Input that matches no argument is a warning at that input, not an error: the function is
// still there, instrumented. The one error is the deliberate one in `main`, which shows that
// `work` kept its signature.
use quorvel::instrument;

#[instrument(level = "debug", verbose, skip_all = true)]
fn work(n: u8) -> u8 {
    n + 1
}

fn main() {
    let _: () = work(1);
}
