// A `const fn` that parses is refused with the fixed error; the function follows as it came.
#[instrument]
pub const fn f() -> u8 {
    1
}
