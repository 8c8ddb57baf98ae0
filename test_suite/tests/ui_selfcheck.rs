//! The compile-fail harness really compares: with the right expectation a case passes, and an
//! expectation that is wrong only in its line number, or only in its message, makes it fail.
//! The cases live in `ui_selfcheck/`, away from `ui/`, so that `TRYBUILD=overwrite` (which this
//! test ignores) never rewrites the wrong expectations.

use std::panic;

fn passes(case: &str) -> bool {
    panic::catch_unwind(|| {
        let cases = trybuild::TestCases::new();
        cases.compile_fail(case);
    })
    .is_ok()
}

#[test]
fn wrong_expectations_fail() {
    std::env::remove_var("TRYBUILD");
    assert!(
        passes("ui_selfcheck/right.rs"),
        "the case with the right expectation must pass"
    );
    assert!(
        !passes("ui_selfcheck/wrong_line.rs"),
        "a wrong line must fail the case"
    );
    assert!(
        !passes("ui_selfcheck/wrong_message.rs"),
        "a wrong message must fail the case"
    );
}
