// `follows_from` on a synchronous function: between the span's assignment and the guard's.
#[instrument(follows_from = causes, skip(causes))]
fn caused(causes: Vec<Option<quorvel::Id>>) {}
