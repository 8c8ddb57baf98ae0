// The checks that the value can be formatted point at `ret` and `err`, the events' names at
// the keywords too.
#[instrument(ret, err)]
fn parse(text: &str) -> Result<u8, Error> {
    text.parse()
}
