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

#[test]
fn the_span_of_a_future_records_the_parameters_as_they_were_at_the_call() {
    let recorder = Recorder::new();
    recorder.run(|| {
        let future = with::moved_params::moved("ab".to_string());
        assert_eq!(with::ready(future), 2);
    });
    recorder.assert_lines(&[
        r#"new moved{a="ab"}"#,
        "enter moved",
        "exit moved",
        "close moved",
    ]);
    recorder.clear();
    let mut service = with::moved_params::Service(0);
    recorder.run(|| with::ready(service.call(7)));
    assert_eq!(recorder.span("call").fields, "self=Service(0), req=7");
}

#[test]
fn parameters_under_cfg_are_not_recorded() {
    let recorder = Recorder::new();
    recorder.run(|| with::cfg_params::pick(1, 2));
    assert_eq!(recorder.span("pick").fields, "kept=1");
}
