// Without a body there is nothing to instrument: "expected curly braces" at the `;`, then the
// item as it came (a trait method keeps its declaration).
#[instrument]
fn f();
