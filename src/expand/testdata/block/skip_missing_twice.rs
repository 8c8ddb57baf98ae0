// Two names that match no parameter give one error, for the first one written, in place of
// the span constructor; the rest of the body is generated as usual.
#[instrument(skip(zz, a, yy), ret)]
fn f(a: u8) -> u8 {
    a
}
