//! The edition-2015 functions compile with `#[instrument]`, still compute what they did, and
//! each call runs in its span with the fields its parameters bind.

extern crate edition2015;
extern crate quorvel;

use edition2015::{call, params, parse_digit, via_module, Counter, Sink};
use quorvel::recording::Recorder;

#[test]
fn instrumented_edition_2015_functions_run() {
    let recorder = Recorder::new();
    recorder.run(|| {
        assert_eq!(params(1, 2, 3, 4), 10);
        assert_eq!(via_module(), 4);
        assert_eq!(parse_digit("7"), Ok(7));
        assert!(parse_digit("x").is_err());
        assert_eq!(call(&|x| x + 1, 1), 2);
        assert_eq!(Counter.pair(1, "a"), 7);
        assert_eq!(Counter.write(1234), 4);
    });
    assert_eq!(
        recorder.span("params").fields,
        "async=1, await=2, dyn=3, try=4"
    );
    assert_eq!(recorder.span("via_module").fields, "");
    assert_eq!(recorder.span("parse_digit").fields, "s=\"7\"");
    assert_eq!(recorder.span("call").fields, "x=1");
    // Anonymous parameters bind nothing.
    assert_eq!(recorder.span("pair").fields, "");
    assert_eq!(recorder.span("write").fields, "self=Counter");
    let errors: Vec<_> = recorder
        .events()
        .into_iter()
        .filter(|e| e.fields.starts_with("error="))
        .collect();
    assert_eq!(errors.len(), 1, "`err` records the failed parse");
}
