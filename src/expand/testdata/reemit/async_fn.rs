// The hint of an `async fn` has the written return type, not a future.
#[instrument]
pub async fn f(x: u8) -> u8 {
    x
}
