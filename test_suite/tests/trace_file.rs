//! The trace-event file written by `quorvel::trace_file::TraceFile`, read back with a real JSON
//! parser: slices nest by time on their tracks, polls of an async fn share a track, threads get
//! tracks of their own, odd field values survive, and a panic leaves a whole file.

use std::io::{self, Write};
use std::sync::{Arc, Barrier, Mutex};

use quorvel::collect;
use quorvel::console::Console;
use quorvel::field::Empty;
use quorvel::trace_file::TraceFile;
use quorvel::{event, instrument, span, Level, Span};
use serde_json::{json, Value};
use test_suite::{block_on, yield_times};

/// An in-memory file that the test can read while the collector writes to it.
#[derive(Clone, Default)]
struct Buffer(Arc<Mutex<Vec<u8>>>);

impl Write for Buffer {
    fn write(&mut self, bytes: &[u8]) -> io::Result<usize> {
        self.0.lock().unwrap().write(bytes)
    }
    fn flush(&mut self) -> io::Result<()> {
        Ok(())
    }
}

impl Buffer {
    fn text(&self) -> String {
        String::from_utf8(self.0.lock().unwrap().clone()).expect("the trace is UTF-8")
    }
}

#[derive(Debug, Clone)]
struct Slice {
    name: String,
    cat: String,
    tid: u64,
    start: u64,
    end: u64,
    args: Value,
}

impl Slice {
    fn contains(&self, ts: u64) -> bool {
        self.start <= ts && ts <= self.end
    }
    fn encloses(&self, inner: &Slice) -> bool {
        self.tid == inner.tid && self.start <= inner.start && inner.end <= self.end
    }
}

#[derive(Debug, Clone)]
struct Mark {
    name: String,
    tid: u64,
    ts: u64,
    args: Value,
}

/// A parsed trace; times in nanoseconds (the file has microseconds with three decimals).
#[derive(Debug)]
struct Trace {
    slices: Vec<Slice>,
    marks: Vec<Mark>,
    track_names: Vec<(u64, String)>,
}

fn nanos(value: &Value) -> u64 {
    (value.as_f64().expect("a time is a number") * 1000.0).round() as u64
}

/// Times are microseconds with three decimals (nanoseconds, exactly): `12.345`.
fn check_time_text(text: &str) {
    for key in [r#""ts":"#, r#""dur":"#] {
        for (at, _) in text.match_indices(key) {
            let time: String = text[at + key.len()..]
                .chars()
                .take_while(|c| c.is_ascii_digit() || *c == '.')
                .collect();
            let (whole, fraction) = time.split_once('.').unwrap_or((&time, ""));
            let canonical = whole == "0" || !whole.starts_with('0');
            assert!(
                !whole.is_empty() && canonical && fraction.len() == 3,
                "{key}{time} in {text}"
            );
        }
    }
}

impl Trace {
    fn parse(text: &str) -> Trace {
        check_time_text(text);
        let events: Vec<Value> = serde_json::from_str(text)
            .unwrap_or_else(|e| panic!("the trace is not JSON ({e}):\n{text}"));
        let pid = u64::from(std::process::id());
        let mut trace = Trace {
            slices: Vec::new(),
            marks: Vec::new(),
            track_names: Vec::new(),
        };
        for event in &events {
            assert_eq!(event["pid"], pid, "{event}");
            let tid = event["tid"].as_u64().expect("every event has a tid");
            let name = event["name"].as_str().expect("every event has a name");
            match event["ph"].as_str().expect("every event has a phase") {
                "X" => trace.slices.push(Slice {
                    name: name.to_owned(),
                    cat: event["cat"].as_str().unwrap().to_owned(),
                    tid,
                    start: nanos(&event["ts"]),
                    end: nanos(&event["ts"]) + nanos(&event["dur"]),
                    args: event["args"].clone(),
                }),
                "i" => {
                    assert_eq!(event["s"], "t", "marks are on a thread's track: {event}");
                    trace.marks.push(Mark {
                        name: name.to_owned(),
                        tid,
                        ts: nanos(&event["ts"]),
                        args: event["args"].clone(),
                    })
                }
                "M" if name == "thread_name" => {
                    let track = event["args"]["name"].as_str().unwrap().to_owned();
                    trace.track_names.push((tid, track));
                }
                "M" => assert_eq!(name, "process_name"),
                phase => panic!("unexpected phase {phase}: {event}"),
            }
        }
        trace.check_tracks();
        trace
    }

    /// What every viewer needs: on one track, two slices are disjoint or one holds the other;
    /// and every track that is used is named once.
    fn check_tracks(&self) {
        for (i, a) in self.slices.iter().enumerate() {
            for b in &self.slices[i + 1..] {
                let disjoint = a.end <= b.start || b.end <= a.start;
                assert!(
                    a.tid != b.tid || disjoint || a.encloses(b) || b.encloses(a),
                    "overlapping slices on one track:\n{a:?}\n{b:?}"
                );
            }
        }
        let used = self
            .slices
            .iter()
            .map(|s| s.tid)
            .chain(self.marks.iter().map(|m| m.tid));
        for tid in used {
            let names = self.track_names.iter().filter(|(t, _)| *t == tid).count();
            assert_eq!(
                names, 1,
                "track {tid} is named once: {:?}",
                self.track_names
            );
        }
    }

    fn slices(&self, name: &str) -> Vec<Slice> {
        let mut found: Vec<Slice> = self
            .slices
            .iter()
            .filter(|s| s.name == name)
            .cloned()
            .collect();
        found.sort_by_key(|s| s.start);
        found
    }

    fn slice(&self, name: &str) -> Slice {
        match &self.slices(name)[..] {
            [one] => one.clone(),
            other => panic!("expected one slice `{name}`, found {other:?}"),
        }
    }

    fn mark(&self, name: &str) -> Mark {
        let found: Vec<&Mark> = self.marks.iter().filter(|m| m.name == name).collect();
        match found[..] {
            [one] => one.clone(),
            _ => panic!("expected one mark `{name}`, found {found:?}"),
        }
    }

    fn track_name(&self, tid: u64) -> &str {
        &self.track_names.iter().find(|(t, _)| *t == tid).unwrap().1
    }
}

/// Runs `f` with a trace as the collector, finishes it and parses what was written.
fn trace(f: impl FnOnce()) -> Trace {
    let buffer = Buffer::default();
    let trace = TraceFile::new(buffer.clone());
    collect::with_default(trace.clone(), f);
    trace.finish().expect("an in-memory trace is written");
    Trace::parse(&buffer.text())
}

#[instrument(fields(found))]
fn outer(n: u32) {
    inner("a");
    inner("b");
    Span::current().record("found", n * 2);
}

#[instrument(level = "debug")]
fn inner(part: &str) {
    event!(Level::INFO, part, "in inner");
}

#[test]
fn nested_sync_spans_nest_by_time_on_the_thread_track() {
    let t = trace(|| {
        span!(target: "app::db", Level::INFO, "query", sql = "select 1").in_scope(|| outer(3));
    });
    let (query, outer) = (t.slice("query"), t.slice("outer"));
    let inners = t.slices("inner");
    assert_eq!(query.cat, "app::db");
    assert_eq!(query.args, json!({"sql": "select 1"}));
    assert_eq!(outer.cat, module_path!());
    assert_eq!(
        outer.args,
        json!({"n": 3, "found": 6}),
        "a recorded field joins the args"
    );
    assert!(query.encloses(&outer));
    assert_eq!(inners.len(), 2);
    assert!(inners.iter().all(|i| outer.encloses(i)));
    assert!(inners[0].end <= inners[1].start);
    assert_eq!(inners[0].args, json!({"part": "a"}));
    let thread = std::thread::current();
    assert_eq!(t.track_name(outer.tid), thread.name().unwrap());

    // Marks sit inside the slice they were emitted in, on the same track.
    let marks: Vec<&Mark> = t.marks.iter().collect();
    assert_eq!(marks.len(), 2);
    for (mark, inner) in marks.iter().zip(&inners) {
        assert_eq!(mark.name, "in inner", "a mark is named by its message");
        assert_eq!(mark.tid, inner.tid);
        assert!(inner.contains(mark.ts));
        assert_eq!(mark.args["message"], "in inner");
    }
    assert_eq!(marks[1].args["part"], "b");
}

#[instrument]
async fn fetch(id: u64, yields: usize) -> u64 {
    event!(Level::INFO, "first poll");
    yield_times(yields).await;
    inner("after the wait");
    id + 1
}

#[test]
fn an_async_fn_polled_twice_has_a_track_of_its_own() {
    let t = trace(|| {
        span!(Level::INFO, "runner").in_scope(|| {
            assert_eq!(block_on(fetch(7, 1)), 8);
            assert_eq!(block_on(fetch(9, 0)), 10);
        });
    });
    let runner = t.slice("runner");
    let fetches = t.slices("fetch");
    assert_eq!(
        fetches.len(),
        3,
        "two polls of the first call, one of the second"
    );
    let (poll1, poll2, once) = (&fetches[0], &fetches[1], &fetches[2]);

    // Both polls of fetch(7) on one track of their own, named after the span.
    assert_eq!(poll1.tid, poll2.tid);
    assert_ne!(poll1.tid, runner.tid);
    assert!(t.track_name(poll1.tid).starts_with("fetch #"));
    assert!(poll1.end <= poll2.start);
    assert_eq!(poll1.args, json!({"id": 7, "yields": 1}));
    assert!(runner.start <= poll1.start && poll2.end <= runner.end);

    // What runs inside a poll stays on the thread that ran it, inside the poll's time.
    let inners = t.slices("inner");
    assert_eq!(inners[0].tid, runner.tid);
    assert!(runner.encloses(&inners[0]));
    assert!(poll2.contains(inners[0].start) && poll2.contains(inners[0].end));
    let first = &t.marks[0];
    assert_eq!((first.tid, first.name.as_str()), (runner.tid, "first poll"));
    assert!(poll1.contains(first.ts));

    // A future that is ready on its first poll is an ordinary call.
    assert_eq!(once.tid, runner.tid);
    assert!(runner.encloses(once) && once.encloses(&inners[1]));
}

#[test]
fn each_thread_has_its_own_track() {
    let t = trace(|| {
        let dispatch = collect::get_default(Clone::clone).unwrap();
        let workers: Vec<_> = ["worker-a", "worker-b"]
            .into_iter()
            .map(|name| {
                let dispatch = dispatch.clone();
                std::thread::Builder::new()
                    .name(name.to_owned())
                    .spawn(move || collect::with_default(dispatch, || outer(1)))
                    .unwrap()
            })
            .collect();
        outer(2);
        for worker in workers {
            worker.join().unwrap();
        }
    });
    let outers = t.slices("outer");
    assert_eq!(outers.len(), 3);
    let mut names: Vec<&str> = outers.iter().map(|o| t.track_name(o.tid)).collect();
    names.sort();
    let here = std::thread::current();
    let mut expected = vec!["worker-a", "worker-b", here.name().unwrap()];
    expected.sort();
    assert_eq!(names, expected);
    // Each thread's inner calls are inside its own outer call, and so are its marks.
    for inner in t.slices("inner") {
        assert_eq!(outers.iter().filter(|o| o.encloses(&inner)).count(), 1);
    }
    for mark in &t.marks {
        assert!(outers
            .iter()
            .any(|o| o.tid == mark.tid && o.contains(mark.ts)));
    }
}

#[test]
fn a_span_inside_two_threads_at_once_keeps_its_track_free_of_overlaps() {
    let t = trace(|| {
        let shared = span!(Level::INFO, "shared");
        let dispatch = collect::get_default(Clone::clone).unwrap();
        let inside = Arc::new(Barrier::new(2));
        let done = Arc::new(Barrier::new(2));
        let other = {
            let (shared, inside, done) = (shared.clone(), inside.clone(), done.clone());
            std::thread::spawn(move || {
                collect::with_default(dispatch, || {
                    inside.wait();
                    shared.in_scope(|| ());
                    done.wait();
                })
            })
        };
        shared.in_scope(|| {
            inside.wait();
            done.wait();
        });
        other.join().unwrap();
    });
    // `check_tracks` has seen no overlap; the two entries are on different tracks.
    let slices = t.slices("shared");
    assert_eq!(slices.len(), 2);
    assert_ne!(slices[0].tid, slices[1].tid);
}

#[test]
fn odd_characters_in_fields_come_back_intact() {
    let odd = "quote\" back\\slash\nnew\rline\ttab \u{0}\u{1}\u{1f}\u{7f} é漢🎉 \u{2028}\u{2029} </script>";
    let t = trace(|| {
        span!(Level::INFO, "we\"ird\\name\n", text = odd).in_scope(|| {
            event!(
                Level::WARN,
                plain = odd,
                shown = %odd,
                debugged = ?odd,
                big = u64::MAX,
                small = -5i64,
                huge = u128::MAX,
                half = 0.5f64,
                nan = f64::NAN,
                yes = true,
                "{odd}"
            );
        });
    });
    let span = t.slice("we\"ird\\name\n");
    assert_eq!(span.args, json!({ "text": odd }));
    let mark = t.mark(odd);
    assert_eq!(
        mark.args,
        json!({
            "plain": odd,
            "shown": odd,
            "debugged": format!("{odd:?}"),
            "big": u64::MAX.to_string(),
            "small": -5,
            "huge": u128::MAX.to_string(),
            "half": 0.5,
            "nan": "NaN",
            "yes": true,
            "message": odd,
        }),
        "numbers a viewer cannot hold exactly, and NaN, are strings"
    );
}

#[test]
fn the_file_keeps_control_characters_escaped_and_other_text_as_utf8() {
    let buffer = Buffer::default();
    let trace = TraceFile::new(buffer.clone());
    collect::with_default(trace.clone(), || {
        event!(Level::INFO, text = "漢\u{1}\n\"", "ok");
    });
    trace.finish().unwrap();
    let text = buffer.text();
    let line = text.lines().find(|l| l.contains(r#""ph":"i""#)).unwrap();
    assert!(line.contains(r#""text":"漢\u0001\n\"""#), "{line}");
    assert!(text.lines().all(|l| !l.chars().any(|c| c.is_control())));
}

#[instrument]
fn fails(depth: u32) {
    if depth == 0 {
        panic!("deep down");
    }
    fails(depth - 1)
}

#[test]
fn a_panic_inside_a_span_leaves_a_whole_trace() {
    let buffer = Buffer::default();
    let trace = TraceFile::new(buffer.clone());
    collect::with_default(trace.clone(), || {
        let caught = std::panic::catch_unwind(|| span!(Level::INFO, "job").in_scope(|| fails(2)));
        assert!(caught.is_err());
        event!(Level::INFO, "after the panic");
    });
    // Flushed, not finished: the file has no closing `]`; a viewer adds it.
    trace.flush().unwrap();
    let open = buffer.text();
    assert!(open.trim_end().ends_with('}'), "whole events only:\n{open}");
    let t = Trace::parse(&format!("{open}\n]"));
    let job = t.slice("job");
    let fails = t.slices("fails");
    assert_eq!(fails.len(), 3);
    assert!(job.encloses(&fails[0]) && fails[0].encloses(&fails[1]));
    assert!(fails[1].encloses(&fails[2]));
    assert!(job.end <= t.mark("after the panic").ts);

    // Dropping the last handle closes the array.
    drop(trace);
    let closed = Trace::parse(&buffer.text());
    assert_eq!(closed.slices.len(), t.slices.len());
}

#[test]
fn finishing_writes_what_is_pending_and_stops_there() {
    let buffer = Buffer::default();
    let trace = TraceFile::new(buffer.clone());
    let kept = collect::with_default(trace.clone(), || {
        let kept = span!(Level::INFO, "kept", late = Empty);
        kept.in_scope(|| ());
        kept.record("late", "yes");
        let open = span!(Level::INFO, "open");
        let _in_open = open.enter();
        trace.finish().unwrap();
        event!(Level::INFO, "after finish");
        span!(Level::INFO, "ignored").in_scope(|| ());
        kept
    });
    drop(kept);
    assert!(trace.finish().is_ok(), "finishing twice is harmless");
    let t = Trace::parse(&buffer.text());
    // A span entered once and still alive: its slice is written by `finish`.
    assert_eq!(t.slice("kept").args, json!({"late": "yes"}));
    // A span still entered: its slice lasts until `finish`.
    assert_eq!(t.slices("open").len(), 1);
    assert!(t.slices("ignored").is_empty() && t.marks.is_empty());
}

#[test]
fn alongside_another_collector_both_see_the_run() {
    let console = Buffer::default();
    let file = Buffer::default();
    let trace = TraceFile::new(file.clone()).with_max_level(Level::INFO);
    collect::with_default(trace.alongside(Console::new(console.clone())), || {
        outer(4);
        block_on(fetch(1, 1));
    });
    // Spans the trace names itself and spans another collector names both count from 1.
    collect::with_default(trace.alongside(Console::new(io::sink())), || {
        span!(Level::INFO, "named by the console").in_scope(|| {
            collect::with_default(trace.clone(), || {
                span!(Level::INFO, "named by the trace").in_scope(|| ())
            })
        })
    });
    trace.finish().unwrap();
    let printed = console.text();
    assert!(printed.contains("in inner part=\"a\""), "{printed}");
    assert!(printed.contains("outer{n=4 found=8}: close"), "{printed}");
    let t = Trace::parse(&file.text());
    assert_eq!(t.slice("outer").args, json!({"n": 4, "found": 8}));
    assert_eq!(t.slices("fetch").len(), 2);
    assert!(
        t.slices("inner").is_empty(),
        "the trace's own filter leaves DEBUG out"
    );
    assert_eq!(
        t.marks.len(),
        4,
        "marks at INFO are kept, in spans it left out too"
    );
    let by_console = t.slice("named by the console");
    assert!(by_console.encloses(&t.slice("named by the trace")));
}

/// A file that fails once `room` bytes have been written.
struct Full {
    room: usize,
}

impl Write for Full {
    fn write(&mut self, bytes: &[u8]) -> io::Result<usize> {
        if self.room < bytes.len() {
            return Err(io::Error::new(io::ErrorKind::WriteZero, "disk full"));
        }
        self.room -= bytes.len();
        Ok(bytes.len())
    }
    fn flush(&mut self) -> io::Result<()> {
        Ok(())
    }
}

#[test]
fn a_write_error_is_reported_not_raised() {
    let trace = TraceFile::new(Full { room: 100 });
    collect::with_default(trace.clone(), || {
        for n in 0..2000 {
            span!(Level::INFO, "busy", n).in_scope(|| event!(Level::INFO, n));
        }
    });
    let error = trace.flush().expect_err("the error shows on flush");
    assert_eq!(error.to_string(), "disk full");
    assert_eq!(trace.finish().unwrap_err().kind(), io::ErrorKind::WriteZero);
}

#[test]
fn a_trace_file_on_disk_opens_as_json() {
    let path = std::env::temp_dir().join(format!("quorvel-trace-{}.json", std::process::id()));
    let trace = TraceFile::create(&path).unwrap();
    collect::with_default(trace.clone(), || outer(1));
    trace.finish().unwrap();
    let t = Trace::parse(&std::fs::read_to_string(&path).unwrap());
    std::fs::remove_file(&path).unwrap();
    assert_eq!(t.slices("inner").len(), 2);
    assert!(TraceFile::create(std::env::temp_dir().join("no/such/dir/t.json")).is_err());
}
