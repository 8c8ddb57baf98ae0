// Two custom fields without a comma between them: the error is at the second one.
use quorvel::instrument;

#[instrument(fields(a b))]
fn work() {}

fn main() {}
