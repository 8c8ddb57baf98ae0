// `ret` and `err` on an `async fn`: the awaited value is bound to `__match_scrutinee` first.
#[instrument(ret, err)]
async fn load(path: String) -> Result<Vec<u8>, std::io::Error> {
    std::fs::read(path)
}
