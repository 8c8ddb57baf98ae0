//! Compile-fail tests: every `ui/*.rs` must fail to compile with exactly the messages, lines
//! and columns in its `ui/*.stderr`. `TRYBUILD=overwrite` rewrites the expectations.

#[test]
fn ui() {
    let cases = trybuild::TestCases::new();
    cases.compile_fail("ui/*.rs");
}
