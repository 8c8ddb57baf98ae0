//! `#[instrument]` on synchronous functions and methods, observed through the recording
//! collector: what is created, entered and emitted, with which fields.

use std::fmt;

use quorvel::recording::Recorder;
use quorvel::{instrument, Level};

#[instrument]
fn add(a: u8, text: &str, v: Vec<u8>) -> usize {
    quorvel::event!(Level::INFO, inside = true);
    a as usize + text.len() + v.len()
}

#[test]
fn the_span_is_entered_while_the_body_runs_and_records_the_parameters() {
    let rec = Recorder::new();
    assert_eq!(rec.run(|| add(1, "ab", vec![7, 8, 9])), 6);
    rec.assert_lines(&[
        r#"new add{a=1, text="ab", v=[7, 8, 9]}"#,
        "enter add",
        "event[INFO] add: inside=true",
        "exit add",
        "close add",
    ]);
    let span = rec.span("add");
    assert_eq!(span.level, Level::INFO);
    assert_eq!(span.target, module_path!());
}

#[instrument(level = "debug", ret)]
fn quiet(n: u32) -> u32 {
    n + 1
}

#[test]
fn nothing_is_created_when_the_level_is_disabled_but_the_body_still_runs() {
    // No collector at all.
    assert_eq!(quiet(1), 2);
    // A collector that wants only errors.
    let rec = Recorder::with_max_level(Level::ERROR);
    assert_eq!(rec.run(|| quiet(2)), 3);
    assert_eq!(rec.run(|| add(1, "", Vec::new())), 1);
    rec.assert_empty();
}

#[instrument(ret)]
fn early(n: i32) -> i32 {
    if n < 0 {
        return -1;
    }
    n * 10
}

#[test]
fn an_early_return_still_gives_the_return_event_inside_the_span() {
    let rec = Recorder::new();
    rec.run(|| {
        assert_eq!(early(-5), -1);
        assert_eq!(early(2), 20);
    });
    rec.assert_lines(&[
        "new early{n=-5}",
        "enter early",
        "event[INFO] early: return=-1",
        "exit early",
        "close early",
        "new early#2{n=2}",
        "enter early#2",
        "event[INFO] early#2: return=20",
        "exit early#2",
        "close early#2",
    ]);
}

#[derive(Debug)]
struct Oops(u8);

impl fmt::Display for Oops {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "oops #{}", self.0)
    }
}

#[instrument(err)]
fn fails_display(ok: bool) -> Result<u8, Oops> {
    if ok {
        Ok(1)
    } else {
        Err(Oops(1))
    }
}

#[instrument(err(Debug, level = "warn"))]
fn fails_debug(ok: bool) -> Result<u8, Oops> {
    if ok {
        Ok(2)
    } else {
        Err(Oops(2))
    }
}

#[test]
fn err_emits_the_error_only_for_err_values() {
    let rec = Recorder::new();
    rec.run(|| {
        assert!(fails_display(true).is_ok());
        assert!(fails_display(false).is_err());
        assert!(fails_debug(true).is_ok());
        assert!(fails_debug(false).is_err());
    });
    let events: Vec<(Level, String, Option<String>)> = rec
        .events()
        .into_iter()
        .map(|e| (e.level, e.fields, e.span))
        .collect();
    assert_eq!(
        events,
        [
            (
                Level::ERROR,
                "error=oops #1".to_string(),
                Some("fails_display#2".to_string())
            ),
            (
                Level::WARN,
                "error=Oops(2)".to_string(),
                Some("fails_debug#2".to_string())
            ),
        ]
    );
}

#[instrument(level = "debug", ret(Display), err)]
fn both(n: i32) -> Result<i32, Oops> {
    if n > 0 {
        Ok(n)
    } else {
        Err(Oops(0))
    }
}

#[test]
fn ret_and_err_together_emit_one_of_the_two() {
    let rec = Recorder::new();
    rec.run(|| {
        assert_eq!(both(3).unwrap(), 3);
        assert!(both(0).is_err());
    });
    rec.assert_lines(&[
        "new both{n=3}",
        "enter both",
        "event[DEBUG] both: return=3",
        "exit both",
        "close both",
        "new both#2{n=0}",
        "enter both#2",
        "event[ERROR] both#2: error=oops #0",
        "exit both#2",
        "close both#2",
    ]);
}

#[instrument(name = "outer_op", target = "app")]
fn outer() -> bool {
    root()
}

#[instrument(parent = None)]
fn root() -> bool {
    true
}

#[instrument(follows_from = causes, skip(causes))]
fn caused(causes: Vec<quorvel::Span>) {}

#[test]
fn parent_none_makes_a_root_and_follows_from_records_the_causes() {
    let rec = Recorder::new();
    rec.run(|| {
        assert!(outer());
        let causes = vec![
            quorvel::span!(Level::INFO, "a"),
            quorvel::span!(Level::INFO, "b"),
        ];
        caused(causes);
    });
    assert_eq!(rec.span("outer_op").target, "app");
    assert_eq!(rec.parent_of("root"), None);
    assert_eq!(rec.span("caused").follows_from, ["a", "b"]);
    assert_eq!(rec.span("caused").fields, "");
}

#[derive(Debug, Default)]
struct Stack {
    items: Vec<u32>,
}

impl Stack {
    #[instrument(skip(self), fields(len = self.items.len()))]
    fn push(&mut self, item: u32) {
        self.items.push(item);
    }

    #[instrument(ret)]
    fn get<T: Into<usize> + fmt::Debug>(&self, index: T) -> Option<u32> {
        self.items.get(index.into()).copied()
    }

    #[instrument(skip(self))]
    fn extend(&mut self, items: impl IntoIterator<Item = u32> + fmt::Debug) -> usize {
        self.items.extend(items);
        self.items.len()
    }
}

#[test]
fn methods_generic_methods_and_impl_trait_arguments() {
    let rec = Recorder::new();
    let mut stack = Stack::default();
    rec.run(|| {
        stack.push(4);
        stack.push(5);
        assert_eq!(stack.get(1u8), Some(5));
        assert_eq!(stack.extend(vec![6]), 3);
    });
    assert_eq!(rec.span("push").fields, "item=4, len=0");
    assert_eq!(rec.span("push#2").fields, "item=5, len=1");
    assert_eq!(
        rec.span("get").fields,
        "self=Stack { items: [4, 5] }, index=1"
    );
    assert_eq!(rec.span("extend").fields, "items=[6]");
    assert_eq!(
        rec.events().last().map(|e| e.fields.clone()),
        Some("return=Some(5)".to_string())
    );
}

#[instrument(fields(a = a * 2, extra), skip(b))]
fn custom(a: u8, b: u8, c: (u8, u8)) -> u8 {
    a + b + c.0
}

#[test]
fn custom_fields_replace_parameters_of_the_same_name() {
    let rec = Recorder::new();
    assert_eq!(rec.run(|| custom(2, 3, (4, 5))), 9);
    let span = rec.span("custom");
    assert_eq!(span.fields, "c=(4, 5), a=4");
    assert_eq!(span.declared, ["c", "a", "extra"]);
}
