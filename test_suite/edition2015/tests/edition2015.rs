//! The edition-2015 functions compile with `#[instrument]` and still compute what they did.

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
}
