// The return-type hint is written with the return type's own tokens, so that a type error in
// it points at the signature.
#[instrument]
fn f() -> Option<Vec<u8>> {
    None
}
