//! The probe programs of `test_suite/tests/valid_code`, built in edition 2024: with
//! `#[instrument]` and without it they compute the same.

mod with {
    pub use quorvel::instrument;
    include!("../../tests/valid_code/cases.rs");
}

mod without {
    pub use plain_attr::instrument;
    include!("../../tests/valid_code/cases.rs");
}

#[test]
fn probes_compute_the_same_with_and_without_the_attribute() {
    let plain = without::results();
    let recorder = quorvel::recording::Recorder::new();
    let instrumented = recorder.run(with::results);
    assert_eq!(instrumented, plain);
    for (name, result) in &plain {
        if let Some((_, expected)) = with::EXPECTED.iter().find(|(n, _)| n == name) {
            assert_eq!(result, expected, "probe `{name}`");
        }
    }
}
