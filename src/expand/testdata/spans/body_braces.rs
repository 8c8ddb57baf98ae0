// The body keeps the user's braces: an error about the block as a whole (a missing tail, a
// type mismatch) points at them and not at the attribute.
#[instrument]
fn f(a: u8) -> u8
{
    let b = a;
    b
}
