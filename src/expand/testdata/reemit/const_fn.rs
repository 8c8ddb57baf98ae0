// A `const fn` that parses is refused with the fixed error, and nothing else is emitted.
#[instrument]
pub const fn f() -> u8 {
    1
}
