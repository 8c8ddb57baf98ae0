// A name given as an identifier, a target, and a level given as a path.
#[instrument(name = NAME, target = "app", level = Level::WARN, err(Display))]
fn check(n: i64) -> Result<i64, Oops> {
    Ok(n)
}
