// Both readings fail; the tolerant one's error is shown, where a signature cannot go on.
#[instrument]
struct S;
