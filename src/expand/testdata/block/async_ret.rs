// `ret` on an `async fn`: the event follows the awaited body inside the wrapped future.
#[instrument(ret)]
async fn next(id: u64) -> u64 {
    id + 1
}
