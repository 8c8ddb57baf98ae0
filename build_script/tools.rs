//! The compiler and archiver the environment names, and the flags the engine is built with.

use std::env;
use std::path::Path;
use std::process::{Command, Stdio};

use crate::report::fail;

/// A program and the arguments that come with it, as in `CXX="ccache g++ -m64"`.
pub struct Tool {
    pub var: String,
    pub words: Vec<String>,
}

impl Tool {
    pub fn command(&self) -> Command {
        let mut cmd = Command::new(&self.words[0]);
        cmd.args(&self.words[1..]);
        cmd
    }
    pub fn shown(&self) -> String {
        self.words.join(" ")
    }
}

/// The first set, non-empty variable of `base`'s host names; every name is announced to cargo.
pub fn lookup(base: &str, target: &str) -> Option<(String, String)> {
    let names = [
        format!("{base}_{target}"),
        format!("{base}_{}", target.replace('-', "_")),
        format!("HOST_{base}"),
        base.to_string(),
    ];
    for n in &names {
        println!("cargo:rerun-if-env-changed={n}");
    }
    names.into_iter().find_map(|n| {
        env::var(&n)
            .ok()
            .filter(|v| !v.trim().is_empty())
            .map(|v| (n, v))
    })
}

pub fn tool(base: &str, target: &str, default: &str) -> Tool {
    match lookup(base, target) {
        Some((var, value)) => Tool {
            var,
            words: split_words(&value),
        },
        None => Tool {
            var: format!("default; set {base} to change it"),
            words: vec![default.into()],
        },
    }
}

/// Splits a variable into words as a shell would for the simple cases: blanks separate,
/// quotes group, a backslash keeps the next character.
pub fn split_words(s: &str) -> Vec<String> {
    let mut words = Vec::new();
    let mut word = String::new();
    let (mut in_word, mut quote) = (false, None::<char>);
    let mut chars = s.chars();
    while let Some(c) = chars.next() {
        match (quote, c) {
            (Some(q), c) if c == q => quote = None,
            (None, '\'' | '"') => (quote, in_word) = (Some(c), true),
            (q, '\\') if q != Some('\'') => {
                word.extend(chars.next());
                in_word = true;
            }
            (None, c) if c.is_whitespace() => {
                if in_word {
                    words.push(std::mem::take(&mut word));
                }
                in_word = false;
            }
            (_, c) => {
                word.push(c);
                in_word = true;
            }
        }
    }
    if in_word {
        words.push(word);
    }
    words
}

/// The engine's flags: the house's warnings, cargo's optimisation and debug levels for this
/// compiler, then the user's own flags, which come late so that they win.
pub fn engine_flags(
    version: &str,
    level: &str,
    debug: &str,
    user_flags: Option<Vec<String>>,
    src: &Path,
) -> Vec<String> {
    let mut flags: Vec<String> = ["-std=c++17", "-fPIC", "-Wall", "-Wextra"]
        .iter()
        .map(|s| s.to_string())
        .collect();
    let debug = debug_flag(debug);
    flags.push(opt_flag(level, version.contains("clang"), debug.is_some()).into());
    flags.extend(debug.map(String::from));
    if level != "0" {
        flags.extend(["-ffunction-sections", "-fdata-sections"].map(String::from));
    }
    flags.extend(user_flags.unwrap_or_default());
    flags.push(format!("-I{}", src.display()));
    flags
}

/// The files that run per output token in every expansion (the answer's encoder): at cargo's
/// level 0 with GCC, where the rest of the engine is `-Og`, they are compiled at `-O1`, which
/// costs them next to nothing more to compile and makes the encoder a third faster. Elsewhere
/// they get the engine's flags. See bench/ENGINE_SPEED.md.
pub const HOT: &[&str] = &["host/wire_encode.cpp"];

/// The flags of the hot files, when they differ from the engine's: `engine_flags` with `-O1`
/// for its own `-Og` (the first one; the user's flags, still last, keep the last word).
pub fn hot_flags(flags: &[String]) -> Option<Vec<String>> {
    let at = flags.iter().position(|f| f == "-Og")?;
    let mut hot = flags.to_vec();
    hot[at] = "-O1".to_string();
    Some(hot)
}

/// Cargo's level 0 (dev builds, and every proc macro built as a dependency) is `-Og` with GCC:
/// it compiles about as fast as `-O0` and the engine runs five times faster. Clang's `-Og` is
/// `-O1`, several times slower to compile, and with debug information GCC's `-Og` tracks
/// variables at twice the cost, so in those cases level 0 is `-O0`. See bench/build/RESULTS.md.
fn opt_flag(level: &str, clang: bool, debug: bool) -> &'static str {
    match level {
        "1" => "-O1",
        "2" => "-O2",
        "3" => "-O3",
        "s" | "z" => "-Os",
        _ if clang || debug => "-O0",
        _ => "-Og",
    }
}

fn debug_flag(debug: &str) -> Option<&'static str> {
    match debug {
        "" | "false" | "0" | "none" => None,
        "1" | "limited" | "line-tables-only" | "line-directives-only" => Some("-g1"),
        _ => Some("-g"),
    }
}

pub fn compiler_version(cxx: &Tool) -> String {
    match cxx.command().arg("--version").stdin(Stdio::null()).output() {
        Ok(out) if out.status.success() => String::from_utf8_lossy(&out.stdout).into_owned(),
        _ => fail(&format!(
            "no C++ compiler found: `{}` ({}) cannot be run. Install a C++17 compiler or set CXX \
             to one (for example CXX=g++ or CXX=clang++)",
            cxx.shown(),
            cxx.var
        )),
    }
}
