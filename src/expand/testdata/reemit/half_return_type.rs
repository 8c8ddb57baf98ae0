// A return type half written: the error, then the item as it came.
#[instrument]
fn f(x: u32) -> {
    x
}
