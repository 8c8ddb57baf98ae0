// `err`: one `match` on the body's value; only the `Err` arm emits, at ERROR with display
// formatting.
#[instrument(err)]
fn parse(text: &str) -> Result<u8, std::num::ParseIntError> {
    text.parse()
}
