// A raw identifier as the name keeps its `r#`.
#[instrument]
fn r#type() -> Result<(), E> {
    Ok(())
}
