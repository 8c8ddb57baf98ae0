// Both readings fail; the tolerant one's error is shown, where a signature cannot go on, and
// the item follows as it came.
#[instrument]
struct S;
