// `err(Debug, level = "warn")` and `ret(Display)`: the return event follows the span's level.
#[instrument(level = "debug", ret(Display), err(Debug, level = "warn"))]
fn shown(n: i32) -> Result<i32, String> {
    Ok(n)
}
