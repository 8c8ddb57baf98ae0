//! Valid programs keep compiling and computing what they computed: every probe in
//! `valid_code/cases.rs` is built twice, once with `#[instrument]` and once with an attribute
//! that hands the function back untouched, and both builds must give the same results. What
//! only the instrumented build has (its spans and fields) is checked after that.

use quorvel::recording::Recorder;

mod with {
    pub use quorvel::instrument;
    include!("valid_code/cases.rs");
}

mod without {
    pub use plain_attr::instrument;
    include!("valid_code/cases.rs");
}

#[test]
fn probes_compute_the_same_with_and_without_the_attribute() {
    let plain = without::results();
    let recorder = Recorder::new();
    let instrumented = recorder.run(with::results);
    assert_eq!(instrumented, plain);
    for (name, result) in &plain {
        if let Some((_, expected)) = with::EXPECTED.iter().find(|(n, _)| n == name) {
            assert_eq!(result, expected, "probe `{name}`");
        }
    }
}

include!("valid_code/spans.rs");
