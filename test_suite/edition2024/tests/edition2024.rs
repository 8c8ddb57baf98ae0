//! The probe programs of `test_suite/tests/valid_code`, built in edition 2024: with
//! `#[instrument]` and without it they compute the same.

use quorvel::recording::Recorder;

mod with {
    pub use quorvel::instrument;
    include!("../../tests/valid_code/cases.rs");
    include!("../../tests/valid_code/edition2024.rs");
}

mod without {
    pub use plain_attr::instrument;
    include!("../../tests/valid_code/cases.rs");
    include!("../../tests/valid_code/edition2024.rs");
}

#[test]
fn probes_compute_the_same_with_and_without_the_attribute() {
    let plain = without::results();
    let recorder = Recorder::new();
    let instrumented = recorder.run(with::results);
    assert_eq!(instrumented, plain);
    assert_eq!(recorder.run(with::results_2024), without::results_2024());
    assert_eq!(
        without::results_2024(),
        [("tail_borrows", "1 1 Ok(1) Ok(1)".to_string())]
    );
    for (name, result) in &plain {
        if let Some((_, expected)) = with::EXPECTED.iter().find(|(n, _)| n == name) {
            assert_eq!(result, expected, "probe `{name}`");
        }
    }
}

#[test]
fn temporaries_of_the_last_expression_drop_first_and_inside_the_span() {
    assert_eq!(
        without::tail_drops::run(),
        "3 temporary,local,temporary,local,temporary,local"
    );
    let recorder = Recorder::new();
    recorder.run(with::tail_drops::order);
    recorder.assert_lines(&[
        "new order{}",
        "enter order",
        "event[INFO] order: dropped=\"temporary\"",
        "event[INFO] order: dropped=\"local\"",
        "exit order",
        "close order",
    ]);
}
