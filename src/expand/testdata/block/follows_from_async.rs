// `follows_from` on an `async fn`: first in the branch that wraps the future.
#[instrument(follows_from = causes, skip(causes))]
async fn caused(causes: Vec<Option<quorvel::Id>>) {}
