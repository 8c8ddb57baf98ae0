// What only the instrumented probes have: their spans, fields and events.

#[test]
fn fragments_keep_their_grouping_in_recorded_fields() {
    let recorder = Recorder::new();
    recorder.run(|| with::fragments::in_field(5));
    assert_eq!(recorder.span("in_field").fields, "x=5, v=6");
}

#[test]
fn a_future_handed_over_in_a_fragment_runs_inside_the_span() {
    let recorder = Recorder::new();
    assert_eq!(recorder.run(|| with::ready(with::fragment_futures::boxed_fragment(1))), 2);
    recorder.assert_lines(&[
        "new boxed_fragment{x=1}",
        "enter boxed_fragment",
        "event[INFO] boxed_fragment: inside=true",
        "event[INFO] boxed_fragment: return=2",
        "exit boxed_fragment",
        "close boxed_fragment",
    ]);
}

#[test]
fn temporaries_of_the_last_expression_drop_after_the_locals_as_in_2021() {
    // (Without events, 2021 drops them where the function's own tail would: after the span
    // closed. With an event, or in 2024, they drop inside it.)
    assert_eq!(
        without::tail_drops::run(),
        "3 local,temporary,local,temporary,local,temporary"
    );
}
