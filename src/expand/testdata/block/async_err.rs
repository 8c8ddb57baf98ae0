// `err` on an `async fn`.
#[instrument(err)]
async fn load(path: String) -> Result<Vec<u8>, std::io::Error> {
    std::fs::read(path)
}
