//! The viewer as a user runs it, on a file of its own.

use std::process::Command;

const FILE: &str = r#"
use quorvel::instrument;

struct Db;

impl Db {
    #[instrument(skip(self))]
    fn query(&self, names: Vec<&str>) -> Option<&str> {
        names.first().copied()
    }
}

#[instrument(level = "debug", nonsense)]
fn plain(a: u8) -> u8 {
    a
}

#[instrument]
const fn fixed() -> u8 {
    1
}
"#;

fn run(args: &[&str]) -> (String, String, Option<i32>) {
    let dir = std::env::temp_dir().join(format!("quorvel-expand-test-{}", std::process::id()));
    std::fs::create_dir_all(&dir).unwrap();
    let file = dir.join("lib.rs");
    std::fs::write(&file, FILE).unwrap();
    let out = Command::new(env!("CARGO_BIN_EXE_quorvel-expand"))
        .args(args)
        .arg(&file)
        .output()
        .unwrap();
    let _ = std::fs::remove_dir_all(&dir);
    let stderr = String::from_utf8(out.stderr).unwrap();
    // The file's path, as the viewer names it, varies; the line and column do not.
    let stderr = stderr.replace(file.to_str().unwrap(), "lib.rs");
    (
        String::from_utf8(out.stdout).unwrap(),
        stderr,
        out.status.code(),
    )
}

#[test]
fn prints_the_expansion_with_its_warnings_and_errors() {
    let (stdout, stderr, status) = run(&[]);
    // The whole file, the annotated items replaced, types as formatted Rust writes them.
    assert!(
        stdout.starts_with("use quorvel::instrument;\nstruct Db;\nimpl Db {\n"),
        "{stdout}"
    );
    assert!(
        stdout.contains("    fn query(&self, names: Vec<&str>) -> Option<&str> {\n"),
        "{stdout}"
    );
    assert!(
        stdout.contains("::quorvel::__private::enter_span("),
        "{stdout}"
    );
    assert!(!stdout.contains("\n#[instrument"), "{stdout}");
    // What the compiler would report: the unrecognised input as a warning at its place, and
    // the `const fn` as an error, which sets the status.
    let lines: Vec<&str> = stderr.lines().collect();
    assert_eq!(lines.len(), 2, "{stderr}");
    assert!(
        lines[0].starts_with("lib.rs:13:31: warning: found unrecognized input, expected one of:"),
        "{stderr}"
    );
    assert!(lines[1].starts_with("lib.rs:"), "{stderr}");
    assert!(lines[1].contains("const"), "{stderr}");
    assert_eq!(status, Some(1));
}

#[test]
fn only_keeps_the_impl_around_a_method() {
    let (stdout, _, _) = run(&["--only"]);
    assert!(
        stdout.starts_with("impl Db {\n    fn query(&self, names: Vec<&str>) -> Option<&str> {\n"),
        "{stdout}"
    );
    assert!(!stdout.contains("struct Db"), "{stdout}");
    assert!(stdout.contains("\nfn plain(a: u8) -> u8 {\n"), "{stdout}");
}
