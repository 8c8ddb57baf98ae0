// A type error in an instrumented body points at the user's own tokens, not at the attribute.
use quorvel::instrument;

#[instrument]
fn count(items: &[u8]) -> u32 {
    items.len()
}

#[derive(Debug)]
struct Meter;

impl Meter {
    #[instrument(level = "debug")]
    fn read(&self) -> String {
        let raw: u8 = "12";
        raw.to_string()
    }
}

fn main() {
    count(&[1]);
    Meter.read();
}
