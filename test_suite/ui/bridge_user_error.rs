// An error in the user's own code still points at the user's line: the macro hands every
// token back with the span it came with.
use quorvel::instrument;

#[instrument]
fn length(x: u32) -> u32 {
    let text: String = x;
    text.len() as u32
}

fn main() {
    length(1);
}
