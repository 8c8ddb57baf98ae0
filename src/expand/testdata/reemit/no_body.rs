// Without a body there is nothing to instrument: "expected curly braces" at the `;`.
#[instrument]
fn f();
