//! The process-wide settings: the global default collector and the global maximum level.
//! One test, because both are shared by every thread of the process.

use quorvel::collect;
use quorvel::recording::Recorder;
use quorvel::{event, level_enabled, span, Level, LevelFilter};

#[test]
fn global_default_and_global_max_level() {
    let global = Recorder::new();
    collect::set_global_default(global.clone()).unwrap();
    assert!(collect::set_global_default(Recorder::new()).is_err());

    // Threads without a default of their own use the global one.
    std::thread::spawn(|| span!(Level::INFO, "elsewhere").in_scope(|| ()))
        .join()
        .unwrap();
    global.assert_lines(&[
        "new elsewhere{}",
        "enter elsewhere",
        "exit elsewhere",
        "close elsewhere",
    ]);

    // A thread's own default wins over the global one.
    let local = Recorder::new();
    local.run(|| event!(Level::INFO, here = true));
    assert_eq!(local.events().len(), 1);
    assert_eq!(global.events().len(), 0);

    // The global maximum level is checked before any collector.
    assert!(level_enabled!(Level::DEBUG));
    collect::set_max_level(LevelFilter::WARN);
    assert_eq!(collect::max_level(), LevelFilter::WARN);
    assert!(!level_enabled!(Level::INFO) && level_enabled!(Level::WARN));
    assert!(span!(Level::INFO, "filtered").is_disabled());
    event!(Level::INFO, filtered = true);
    event!(Level::ERROR, kept = true);
    collect::set_max_level(LevelFilter::OFF);
    assert!(!level_enabled!(Level::ERROR));
    collect::set_max_level(LevelFilter::TRACE);

    let lines = global.lines();
    assert_eq!(
        lines.last().map(String::as_str),
        Some("event[ERROR]: kept=true")
    );
    assert!(!lines.iter().any(|l| l.contains("filtered")));
}
