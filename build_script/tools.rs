//! The compiler and archiver the environment names, and the flags the engine is built with.

use std::env;
use std::path::Path;
use std::process::{Command, Stdio};

use super::report::fail;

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

/// The engine's flags: the house's warnings (for builds of a checkout: nobody reads those of
/// a dependency's build), cargo's optimisation and debug levels for this compiler, then the
/// user's own flags, which come late so that they win, and the include folders.
pub fn engine_flags(
    version: &str,
    level: &str,
    debug: &str,
    warnings: bool,
    user_flags: Option<Vec<String>>,
    include: &[&Path],
) -> Vec<String> {
    let clang = version.contains("clang");
    let mut flags = words(&["-std=c++17", "-fPIC", "-fno-rtti"]);
    if warnings {
        flags.extend(words(&["-Wall", "-Wextra"]));
    }
    let debug = debug_flag(debug);
    flags.push(opt_flag(level, clang, debug.is_some()).into());
    flags.extend(debug.map(String::from));
    if level != "0" {
        flags.extend(words(&["-ffunction-sections", "-fdata-sections"]));
    }
    flags.extend(user_flags.unwrap_or_default());
    flags.extend(include.iter().map(|i| format!("-I{}", i.display())));
    flags
}

fn words(w: &[&str]) -> Vec<String> {
    w.iter().map(|s| s.to_string()).collect()
}

/// The flags of the answer's encoder (`host/wire_encode.cpp`), which runs per output token in
/// every expansion: where the engine is GCC's `-Og`, `-O1` in a unit of its own makes it a
/// third faster for next to no compile time (bench/ENGINE_SPEED.md). `None`: the engine's.
pub fn encoder_flags(flags: &[String]) -> Option<Vec<String>> {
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

#[cfg(test)]
mod tests {
    use super::{encoder_flags, engine_flags, split_words};
    use std::path::Path;

    #[test]
    fn splits_words_as_a_shell_does() {
        let cases: &[(&str, &[&str])] = &[
            ("g++", &["g++"]),
            ("  ccache   g++ -m64 ", &["ccache", "g++", "-m64"]),
            ("-DA='x y' \"-DB=1 2\"", &["-DA=x y", "-DB=1 2"]),
            // a backslash keeps the next character, except inside single quotes
            (r#"a\ b 'c\d' \""#, &["a b", r"c\d", "\""]),
            // empty quotes are a word of their own
            ("a '' b", &["a", "", "b"]),
            ("", &[]),
            ("\t\n", &[]),
        ];
        for (text, want) in cases {
            assert_eq!(split_words(text), *want, "{text:?}");
        }
    }

    #[test]
    fn flags_follow_the_level_and_the_compiler() {
        let gcc = "g++ (Debian 12.2.0-14) 12.2.0";
        let clang = "Debian clang version 14.0.6";
        let src = Path::new("/s");
        let opt = |version: &str, level: &str, debug: &str| {
            let flags = engine_flags(version, level, debug, false, None, &[src]);
            let pick = |f: &&String| f.starts_with("-O") || f.starts_with("-g");
            flags
                .iter()
                .filter(pick)
                .cloned()
                .collect::<Vec<_>>()
                .join(" ")
        };
        // cargo's level 0 is GCC's -Og, but -O0 with Clang or with debug information
        assert_eq!(opt(gcc, "0", "false"), "-Og");
        assert_eq!(opt(clang, "0", "false"), "-O0");
        assert_eq!(opt(gcc, "0", "true"), "-O0 -g");
        assert_eq!(opt(gcc, "0", "line-tables-only"), "-O0 -g1");
        assert_eq!(opt(gcc, "3", "false"), "-O3");
        assert_eq!(opt(gcc, "z", "2"), "-Os -g");

        let user = Some(vec!["-O2".to_string(), "-Wall".to_string()]);
        let flags = engine_flags(gcc, "0", "", false, user, &[src]);
        // the user's flags come after ours, so that they win; the include folder last
        let at = |f: &str| flags.iter().position(|x| x == f).unwrap();
        assert!(at("-Og") < at("-O2"));
        assert_eq!(flags.last().unwrap(), "-I/s");
        // the house's warnings only when asked for
        assert_eq!(flags.iter().filter(|f| *f == "-Wall").count(), 1);
        let ours = engine_flags(clang, "0", "", true, None, &[src]);
        assert_eq!(ours.iter().filter(|f| *f == "-Wall").count(), 1);

        // the encoder at -O1 where the engine is -Og, else with the engine's flags
        let hot = encoder_flags(&flags).unwrap();
        assert_eq!(hot[at("-Og")], "-O1");
        assert_eq!(hot[at("-O2")], "-O2");
        assert!(encoder_flags(&engine_flags(gcc, "2", "", false, None, &[src])).is_none());
    }
}
