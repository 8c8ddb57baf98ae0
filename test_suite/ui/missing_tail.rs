// A body without its tail expression is reported as it would be without the attribute: at the
// return type, saying that the body implicitly returns `()`. An empty body too.
use quorvel::instrument;

#[instrument]
pub fn half(a: u8) -> u8 {
    let _b = a / 2;
}

#[instrument]
pub fn nothing_yet() -> u8 {}

fn main() {}
