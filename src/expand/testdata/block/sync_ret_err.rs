// `ret` and `err` together: the `Ok` arm emits the return event, the `Err` arm the error event.
#[instrument(ret, err)]
fn parse(text: &str) -> Result<u8, std::num::ParseIntError> {
    text.parse()
}
