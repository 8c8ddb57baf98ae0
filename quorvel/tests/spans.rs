//! Spans, events and futures as a collector sees them.

use std::future::Future;
use std::pin::Pin;
use std::sync::Arc;
use std::task::{Context, Poll, Wake, Waker};

use quorvel::recording::Recorder;
use quorvel::{event, field, level_enabled, span, Instrument, Level, LevelFilter, Span};

#[test]
fn a_span_is_entered_around_its_body_and_closed_with_its_last_handle() {
    let rec = Recorder::new();
    rec.run(|| {
        let span = span!(Level::INFO, "work", n = 1);
        let copy = span.clone();
        {
            let _entered = span.enter();
            event!(Level::INFO, step = "body");
        }
        drop(span);
        copy.in_scope(|| event!(Level::DEBUG, step = "again"));
    });
    rec.assert_lines(&[
        "new work{n=1}",
        "enter work",
        r#"event[INFO] work: step="body""#,
        "exit work",
        "enter work",
        r#"event[DEBUG] work: step="again""#,
        "exit work",
        "close work",
    ]);
    let work = rec.span("work");
    assert_eq!((work.target, work.level), (module_path!(), Level::INFO));
}

#[test]
fn parents_come_from_the_current_span_or_from_parent() {
    let rec = Recorder::new();
    rec.run(|| {
        let outer = span!(Level::INFO, "outer");
        let _in_outer = outer.enter();
        let inner = span!(Level::INFO, "inner");
        let _in_inner = inner.enter();
        let _root = span!(parent: None, Level::INFO, "root");
        let _by_ref = span!(parent: &outer, Level::INFO, "by_ref");
        let _by_id = span!(target: "t", parent: outer.id(), Level::INFO, "by_id");
        let _by_value = span!(parent: outer.clone(), Level::INFO, "by_value");
        let _disabled = span!(parent: Span::none(), Level::INFO, "under_disabled");
        event!(Level::INFO, at = "inner");
        event!(parent: &outer, Level::INFO, at = "outer");
        event!(parent: None, Level::INFO, at = "nowhere");
        // Recursion: a span of the same name nested in itself is told apart by its label.
        let _again = span!(Level::INFO, "inner");
    });
    let parents: Vec<(String, Option<String>)> = rec
        .spans()
        .into_iter()
        .map(|s| (s.label, s.parent))
        .collect();
    let expected = [
        ("outer", None),
        ("inner", Some("outer")),
        ("root", None),
        ("by_ref", Some("outer")),
        ("by_id", Some("outer")),
        ("by_value", Some("outer")),
        ("under_disabled", None),
        ("inner#2", Some("inner")),
    ];
    let expected: Vec<(String, Option<String>)> = expected
        .iter()
        .map(|(s, p)| (s.to_string(), p.map(str::to_string)))
        .collect();
    assert_eq!(parents, expected);
    assert!(rec.span("inner").contextual_parent);
    assert!(!rec.span("by_ref").contextual_parent);
    let events: Vec<Option<String>> = rec.events().into_iter().map(|e| e.span).collect();
    assert_eq!(events, [Some("inner".into()), Some("outer".into()), None]);
}

#[test]
fn without_a_collector_nothing_is_made_and_nothing_is_evaluated() {
    fn never() -> u32 {
        panic!("a field of a disabled span was evaluated")
    }
    assert!(!level_enabled!(Level::ERROR));
    let span = span!(Level::ERROR, "nobody", v = never());
    assert!(span.is_disabled() && span.id().is_none() && span.metadata().is_none());
    let _entered = span.enter();
    span.record("v", 1).follows_from(&span);
    event!(Level::ERROR, v = never());
    assert!(Span::current().is_disabled());

    // A recorder that was not made the default sees nothing either.
    let rec = Recorder::new();
    let _ = span!(Level::ERROR, "unseen");
    rec.assert_empty();
}

#[test]
fn levels_below_the_collectors_filter_are_disabled() {
    let rec = Recorder::with_max_level(LevelFilter::INFO);
    rec.run(|| {
        assert!(level_enabled!(Level::INFO) && level_enabled!(Level::ERROR));
        assert!(!level_enabled!(Level::DEBUG));
        let debug = span!(Level::DEBUG, "debug");
        assert!(debug.is_disabled());
        let _in_debug = debug.enter();
        let warn = span!(Level::WARN, "warn");
        let _in_warn = warn.enter();
        event!(Level::TRACE, hidden = true);
        event!(Level::ERROR, shown = true);
        // A level held in a user's own constant works as well as a path, and so do a level,
        // a name and a target computed at run time.
        const CHATTY: Level = Level::TRACE;
        assert!(span!(CHATTY, "chatty").is_disabled());
        let (level, loud) = (Level::ERROR, std::hint::black_box(true));
        let name: &'static str = if loud { "computed" } else { "quiet" };
        let n = 1;
        let _ = span!(target: name, level, name, n = n);
        event!(target: name, level, n = n + 1);
    });
    rec.assert_lines(&[
        "new warn{}",
        "enter warn",
        "event[ERROR] warn: shown=true",
        "new computed{n=1}",
        "close computed",
        "event[ERROR] warn: n=2",
        "exit warn",
        "close warn",
    ]);
    assert_eq!(rec.span("computed").target, "computed");
}

#[test]
fn a_collector_that_does_not_want_a_level_gets_no_values_computed() {
    fn never() -> u32 {
        panic!("a field of an unwanted span or event was evaluated")
    }
    let rec = Recorder::with_max_level(LevelFilter::INFO);
    rec.run(|| {
        let n = 3u32;
        // Fields that only read places, and fields computed by an expression.
        assert!(span!(Level::DEBUG, "places", n = n, d = field::debug(&n)).is_disabled());
        assert!(span!(Level::DEBUG, "computed", n = never()).is_disabled());
        assert!(span!(parent: None, Level::DEBUG, "parented", n = never()).is_disabled());
        event!(Level::DEBUG, n = never());
        event!(Level::DEBUG, return = ?n);
        event!(Level::DEBUG, n = never(), "and a message {}", never());
        quorvel::debug!(n = never());
    });
    rec.assert_empty();
}

#[test]
fn fields_that_only_read_places_are_recorded_like_any_other() {
    // The shapes `#[instrument]` writes for parameters and for `ret`/`err`.
    let rec = Recorder::new();
    let (a, s, v) = (7u8, String::from("x"), vec![1]);
    rec.run(|| {
        let span = ::quorvel::span!(target: "t", ::quorvel::Level::INFO, "f",
            a = a, s = s, v = ::quorvel::field::debug(&v), later = ::quorvel::field::Empty,
            self.kind = a, r#type = a,);
        span.record("later", 1);
        let _in = span.enter();
        ::quorvel::event!(target: "t", ::quorvel::Level::INFO, return = ?v);
        ::quorvel::event!(target: "t", ::quorvel::Level::ERROR, error = % s);
    });
    rec.assert_lines(&[
        r#"new f{a=7, s="x", v=[1], self.kind=7, type=7}"#,
        "record f: later=1",
        "enter f",
        "event[INFO] f: return=[1]",
        "event[ERROR] f: error=x",
        "exit f",
        "close f",
    ]);
    assert_eq!(
        rec.span("f").declared,
        ["a", "s", "v", "later", "self.kind", "type"]
    );
}

#[test]
fn many_fields_and_many_threads() {
    let rec = Recorder::new();
    rec.run(|| {
        let (a, b, c, d, e, f, g, h, i, j) = (1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
        let _ = span!(
            Level::INFO,
            "wide",
            a = a,
            b = b,
            c = c,
            d = d,
            e = e,
            f = f,
            g = g,
            h = h,
            i = i,
            j = j,
            k = a + b,
            l = c,
            m = d,
            n = e,
            o = f,
            p = g,
            q = h
        );
    });
    assert_eq!(
        rec.span("wide").fields,
        "a=1, b=2, c=3, d=4, e=5, f=6, g=7, h=8, i=9, j=10, k=3, l=3, m=4, n=5, o=6, p=7, q=8"
    );
    // A default on one thread is not a default on another, while it lasts and after.
    let (tx, rx) = std::sync::mpsc::channel();
    let (done_tx, done_rx) = std::sync::mpsc::channel::<()>();
    let holder = std::thread::spawn(move || {
        rec.run(|| {
            tx.send(()).unwrap();
            done_rx.recv().unwrap();
        });
        rec
    });
    rx.recv().unwrap();
    assert!(span!(Level::ERROR, "elsewhere").is_disabled());
    assert!(!level_enabled!(Level::ERROR));
    done_tx.send(()).unwrap();
    let rec = holder.join().unwrap();
    assert!(span!(Level::ERROR, "after").is_disabled());
    assert_eq!(rec.spans().len(), 1);
}

#[test]
fn follows_from_takes_spans_references_and_ids() {
    let rec = Recorder::new();
    rec.run(|| {
        let a = span!(Level::INFO, "a");
        let b = span!(Level::INFO, "b");
        let c = span!(Level::INFO, "c");
        let span = span!(Level::INFO, "effect");
        span.follows_from(&a)
            .follows_from(b.id())
            .follows_from(c.id().unwrap());
        // The shape `follows_from = causes` expands to.
        let causes = vec![&a];
        for cause in causes {
            span.follows_from(cause);
        }
        span.follows_from(Span::none());
        Span::none().follows_from(&a);
    });
    assert_eq!(rec.span("effect").follows_from, ["a", "b", "c", "a"]);
    assert!(rec.lines().contains(&"follows effect <- b".to_string()));
}

#[test]
fn record_fills_a_declared_field_and_ignores_undeclared_ones() {
    let rec = Recorder::new();
    rec.run(|| {
        let span = span!(Level::INFO, "job", id = 1, result = field::Empty);
        span.record("result", "done").record("undeclared", 5);
        span.record("result", field::debug(Some(3)));
    });
    rec.assert_lines(&[
        "new job{id=1}",
        r#"record job: result="done""#,
        "record job: result=Some(3)",
        "close job",
    ]);
    assert_eq!(rec.span("job").declared, ["id", "result"]);
}

#[test]
fn fields_accept_every_form_with_or_without_a_trailing_comma() {
    const NAME: &str = "from_const";
    const SPAN_NAME: &str = "named_by_const";
    struct Conn {
        port: u16,
    }
    let conn = Conn { port: 80 };
    let text = String::from("t");
    let list = vec![1, 2];
    let rec = Recorder::new();
    rec.run(|| {
        let _ = span!(Level::INFO, "values", a = 1, b = ?list, c = %text, d = text, e = "lit");
        let _ = span!(Level::INFO, "shorthand", ?list, %text, text,);
        let _ = span!(Level::INFO, "names", conn.port = conn.port, ?conn.port, { NAME } = 2,);
        let _ = span!(Level::INFO, "braced", { NAME } = ?list, { NAME } = %text, ?{ NAME });
        let _ = span!(Level::INFO, "keywords", self = 1, type = 2, return = 3, r#fn = 4);
        let _ = span!(
            Level::INFO,
            "empty",
            a = field::Empty,
            b = ::quorvel::field::Empty
        );
        let _ = span!(Level::INFO, SPAN_NAME,);
        let _ = span!(Level::INFO, SPAN_NAME);
    });
    let fields: Vec<(String, String)> = rec
        .spans()
        .into_iter()
        .map(|s| (s.label, s.fields))
        .collect();
    let expected = [
        ("values", r#"a=1, b=[1, 2], c=t, d="t", e="lit""#),
        ("shorthand", r#"list=[1, 2], text=t, text="t""#),
        ("names", "conn.port=80, conn.port=80, from_const=2"),
        (
            "braced",
            r#"from_const=[1, 2], from_const=t, from_const="from_const""#,
        ),
        ("keywords", "self=1, type=2, return=3, fn=4"),
        ("empty", ""),
        ("named_by_const", ""),
        ("named_by_const#2", ""),
    ];
    let expected: Vec<(String, String)> = expected
        .iter()
        .map(|(n, f)| (n.to_string(), f.to_string()))
        .collect();
    assert_eq!(fields, expected);
    assert_eq!(rec.span("empty").declared, ["a", "b"]);
}

#[test]
fn events_take_fields_a_message_and_a_target() {
    let rec = Recorder::new();
    let e = std::io::Error::other("disk full");
    let x = Some(42);
    rec.run(|| {
        event!(target: "db", Level::ERROR, error = %e);
        event!(target: "db", Level::ERROR, error = ?e.kind());
        event!(target: "t", Level::DEBUG, return = ?x);
        event!(Level::INFO, return = %7,);
        event!(Level::WARN, n = 2, "took {}ms", 15);
        event!(Level::WARN, "plain");
        quorvel::info!(target: "app", ok = true);
        quorvel::error!("failed: {}", "why");
    });
    rec.assert_lines(&[
        "event[ERROR]: error=disk full",
        "event[ERROR]: error=Other",
        "event[DEBUG]: return=Some(42)",
        "event[INFO]: return=7",
        "event[WARN]: n=2, message=took 15ms",
        "event[WARN]: message=plain",
        "event[INFO]: ok=true",
        "event[ERROR]: message=failed: why",
    ]);
    let targets: Vec<&str> = rec.events().iter().map(|e| e.target).collect();
    assert_eq!(targets[..3], ["db", "db", "t"]);
    assert_eq!(targets[6], "app");
}

struct NoopWake;

impl Wake for NoopWake {
    fn wake(self: Arc<Self>) {}
}

/// Pending `left` times, emitting an event on each poll.
struct Steps {
    left: u32,
}

impl Future for Steps {
    type Output = &'static str;

    fn poll(mut self: Pin<&mut Self>, _: &mut Context<'_>) -> Poll<&'static str> {
        event!(Level::INFO, left = self.left);
        if self.left == 0 {
            return Poll::Ready("done");
        }
        self.left -= 1;
        Poll::Pending
    }
}

#[test]
fn an_instrumented_future_is_inside_its_span_on_every_poll() {
    let rec = Recorder::new();
    let waker = Waker::from(Arc::new(NoopWake));
    let mut cx = Context::from_waker(&waker);
    rec.run(|| {
        let span = span!(Level::INFO, "fut");
        let mut future = Box::pin(Steps { left: 2 }.instrument(span));
        assert!(future.as_mut().poll(&mut cx).is_pending());
        event!(Level::INFO, between = "polls");
        assert!(future.as_mut().poll(&mut cx).is_pending());
        assert_eq!(future.as_mut().poll(&mut cx), Poll::Ready("done"));
    });
    rec.assert_lines(&[
        "new fut{}",
        "enter fut",
        "event[INFO] fut: left=2",
        "exit fut",
        r#"event[INFO]: between="polls""#,
        "enter fut",
        "event[INFO] fut: left=1",
        "exit fut",
        "enter fut",
        "event[INFO] fut: left=0",
        "exit fut",
        // Dropping a finished future does not enter the span again.
        "close fut",
    ]);
}

#[test]
fn an_unfinished_future_is_dropped_inside_its_span() {
    struct Noisy;
    impl Drop for Noisy {
        fn drop(&mut self) {
            event!(Level::INFO, dropped = true);
        }
    }
    let rec = Recorder::new();
    rec.run(|| {
        let outer = span!(Level::INFO, "outer");
        let future = outer.in_scope(|| {
            let noisy = Noisy;
            async move {
                let _keep = noisy;
            }
            .in_current_span()
        });
        drop(future);
    });
    assert_eq!(rec.events()[0].span.as_deref(), Some("outer"));
}

#[test]
fn spans_cross_threads() {
    let rec = Recorder::new();
    let span = rec.run(|| span!(Level::INFO, "shared"));
    let handle = {
        let span = span.clone();
        let rec = rec.clone();
        std::thread::spawn(move || {
            rec.run(|| span.in_scope(|| event!(Level::INFO, on = "thread")));
        })
    };
    handle.join().unwrap();
    drop(span);
    rec.assert_lines(&[
        "new shared{}",
        "enter shared",
        r#"event[INFO] shared: on="thread""#,
        "exit shared",
        "close shared",
    ]);
}

#[test]
fn a_value_that_emits_events_while_formatted_does_not_deadlock_a_collector() {
    struct Chatty;
    impl std::fmt::Debug for Chatty {
        fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
            event!(Level::TRACE, formatting = true);
            f.write_str("chatty")
        }
    }
    let rec = Recorder::new();
    rec.run(|| {
        let span = span!(Level::INFO, "s", c = ?Chatty, later = field::Empty);
        span.record("later", field::debug(Chatty));
        event!(Level::INFO, c = ?Chatty);
    });
    rec.assert_lines(&[
        "event[TRACE]: formatting=true",
        "new s{c=chatty}",
        "event[TRACE]: formatting=true",
        "record s: later=chatty",
        "event[TRACE]: formatting=true",
        "event[INFO]: c=chatty",
        "close s",
    ]);
    let buffer = std::sync::Arc::new(std::sync::Mutex::new(Vec::new()));
    struct Shared(std::sync::Arc<std::sync::Mutex<Vec<u8>>>);
    impl std::io::Write for Shared {
        fn write(&mut self, bytes: &[u8]) -> std::io::Result<usize> {
            self.0.lock().unwrap().write(bytes)
        }
        fn flush(&mut self) -> std::io::Result<()> {
            Ok(())
        }
    }
    let console = quorvel::console::Console::new(Shared(buffer.clone()));
    quorvel::collect::with_default(console, || {
        let span = span!(Level::INFO, "s", c = ?Chatty, later = field::Empty);
        span.record("later", field::debug(Chatty));
        span.in_scope(|| event!(Level::INFO, c = ?Chatty));
    });
    let text = String::from_utf8(buffer.lock().unwrap().clone()).unwrap();
    assert!(
        text.contains(" INFO s{c=chatty later=chatty}: c=chatty\n"),
        "{text}"
    );
}
