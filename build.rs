//! Compiles the C++ engine under `src/` with the machine's C++ compiler and links it in.
//!
//! No build-time crates. The sources (`src/**/*.cpp`, not `*_test.cpp`) are compiled as a few
//! unity translation units, one per job cargo gives us: the standard headers are then parsed a
//! few times instead of once per file, which is most of a clean build. Files that cannot share a
//! unit (two file-local helpers with one name) are found by splitting a failing unit in halves
//! until every part compiles; the split is remembered for later builds.
//!
//! The compiler, archiver and flags are found as the cc crate finds them for a host build
//! (`CXX_<target>`, `CXX_<target_with_underscores>`, `HOST_CXX`, `CXX`; likewise `CXXFLAGS` and
//! `AR`), and the optimisation and debug levels follow cargo's `OPT_LEVEL` and `DEBUG`. An object
//! is fresh when its depfile's inputs are older than it and the compiler and flags it was built
//! with (kept in a stamp file) are the current ones.

use std::collections::HashSet;
use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{exit, Command, Output, Stdio};
use std::sync::{Condvar, Mutex};
use std::time::SystemTime;

/// A program and the arguments that come with it, as in `CXX="ccache g++ -m64"`.
struct Tool {
    var: String,
    words: Vec<String>,
}

impl Tool {
    fn command(&self) -> Command {
        let mut cmd = Command::new(&self.words[0]);
        cmd.args(&self.words[1..]);
        cmd
    }
    fn shown(&self) -> String {
        self.words.join(" ")
    }
}

/// One translation unit: a single source, or a unity file that includes several.
struct Unit {
    sources: Vec<PathBuf>,
    object: PathBuf,
}

fn main() {
    let manifest = PathBuf::from(env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var("OUT_DIR").expect("OUT_DIR"));
    let src = manifest.join("src");
    println!("cargo:rerun-if-changed=src");

    // A proc macro runs in the compiler, so TARGET is the host here; a cross build's target
    // compiler (CXX_<their target>, TARGET_CXX) is never read.
    let target = env::var("TARGET").unwrap_or_default();
    if target.contains("msvc") {
        fail("building with MSVC is not supported yet; see README.md (Windows)");
    }
    let cxx = tool("CXX", &target, "c++");
    let ar = tool("AR", &target, "ar");
    let user_flags = lookup("CXXFLAGS", &target).map(|(_, v)| split_words(&v));

    let mut flags: Vec<String> = ["-std=c++17", "-fPIC", "-Wall", "-Wextra"]
        .iter()
        .map(|s| s.to_string())
        .collect();
    let version = compiler_version(&cxx);
    let level = env::var("OPT_LEVEL").unwrap_or_else(|_| "0".into());
    let debug = debug_flag(&env::var("DEBUG").unwrap_or_default());
    flags.push(opt_flag(&level, version.contains("clang"), debug.is_some()).into());
    flags.extend(debug.map(String::from));
    if level != "0" {
        flags.extend(["-ffunction-sections", "-fdata-sections"].map(String::from));
    }
    flags.extend(user_flags.unwrap_or_default());
    flags.push(format!("-I{}", src.display()));

    let obj_dir = out_dir.join("obj");
    fs::create_dir_all(&obj_dir)
        .unwrap_or_else(|e| fail(&format!("cannot create {obj_dir:?}: {e}")));
    check_stamp(&cxx, &version, &flags, &obj_dir);

    let mut sources = Vec::new();
    collect_sources(&src, &mut sources);
    sources.sort();
    let jobs: usize = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse().ok())
        .unwrap_or(1)
        .max(1);
    // More units than eight only repeat the headers: the largest file bounds the time anyway.
    let groups =
        load_groups(&obj_dir, &sources).unwrap_or_else(|| partition(&sources, jobs.min(8)));

    let units = compile_all(&cxx, &flags, &src, &obj_dir, groups, jobs);
    save_groups(&obj_dir, &units);
    let objects: Vec<&PathBuf> = units.iter().map(|u| &u.object).collect();
    remove_stale_objects(&obj_dir, &objects);

    let archive = out_dir.join("libquorvel_engine.a");
    let _ = fs::remove_file(&archive);
    let status = ar
        .command()
        .arg("crs")
        .arg(&archive)
        .args(&objects)
        .status()
        .unwrap_or_else(|e| {
            fail(&format!(
                "cannot run the archiver `{}` ({}): {e}",
                ar.shown(),
                ar.var
            ))
        });
    if !status.success() {
        fail(&format!("`{}` failed to archive the engine", ar.shown()));
    }

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static=quorvel_engine");
    let runtime = if target.contains("apple") || target.contains("freebsd") {
        "c++"
    } else {
        "stdc++"
    };
    println!("cargo:rustc-link-lib=dylib={runtime}");
}

fn fail(message: &str) -> ! {
    eprintln!("error: quorvel-macros: {message}");
    exit(1);
}

/// The first set, non-empty variable of `base`'s host names; every name is announced to cargo.
fn lookup(base: &str, target: &str) -> Option<(String, String)> {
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

fn tool(base: &str, target: &str, default: &str) -> Tool {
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
fn split_words(s: &str) -> Vec<String> {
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

fn compiler_version(cxx: &Tool) -> String {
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

/// Objects built by another compiler or with other flags are removed before anything is reused.
fn check_stamp(cxx: &Tool, version: &str, flags: &[String], obj_dir: &Path) {
    let stamp = format!("{:?}\n{version}\n{flags:?}\n", cxx.words);
    let path = obj_dir.join("stamp");
    if fs::read_to_string(&path).ok().as_deref() == Some(stamp.as_str()) {
        return;
    }
    if let Ok(entries) = fs::read_dir(obj_dir) {
        for e in entries.flatten() {
            let _ = fs::remove_file(e.path());
        }
    }
    fs::write(&path, stamp).unwrap_or_else(|e| fail(&format!("cannot write {path:?}: {e}")));
}

fn collect_sources(dir: &Path, out: &mut Vec<PathBuf>) {
    let Ok(entries) = fs::read_dir(dir) else {
        return;
    };
    for entry in entries.flatten() {
        let path = entry.path();
        if path.is_dir() {
            collect_sources(&path, out);
        } else if let Some(name) = path.file_name().and_then(|n| n.to_str()) {
            if name.ends_with(".cpp") && !name.ends_with("_test.cpp") {
                out.push(path);
            }
        }
    }
}

/// Consecutive sources (so that a folder's files, which share headers, stay together) in at
/// most `jobs` groups of about equal size; a unit's cost is its code plus the headers it parses.
fn partition(sources: &[PathBuf], jobs: usize) -> Vec<Vec<PathBuf>> {
    const HEADERS: u64 = 25_000;
    let sizes: Vec<u64> = sources
        .iter()
        .map(|s| fs::metadata(s).map_or(0, |m| m.len()))
        .collect();
    let fill = |cap: u64| {
        let mut groups: Vec<Vec<PathBuf>> = Vec::new();
        let mut load = u64::MAX;
        for (s, &n) in sources.iter().zip(&sizes) {
            if load.saturating_add(n) > cap {
                groups.push(Vec::new());
                load = HEADERS;
            }
            load += n;
            groups.last_mut().unwrap().push(s.clone());
        }
        groups
    };
    let (mut lo, mut hi) = (
        HEADERS + sizes.iter().max().copied().unwrap_or(0),
        HEADERS + sizes.iter().sum::<u64>(),
    );
    while lo < hi {
        let mid = lo + (hi - lo) / 2;
        if fill(mid).len() <= jobs {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    fill(lo)
}

/// The groups of the last good build, if it had exactly these sources.
fn load_groups(obj_dir: &Path, sources: &[PathBuf]) -> Option<Vec<Vec<PathBuf>>> {
    let text = fs::read_to_string(obj_dir.join("groups")).ok()?;
    let groups: Vec<Vec<PathBuf>> = text
        .split("\n\n")
        .filter(|g| !g.is_empty())
        .map(|g| g.lines().map(PathBuf::from).collect())
        .collect();
    let mut saved: Vec<&PathBuf> = groups.iter().flatten().collect();
    saved.sort();
    (saved.len() == sources.len() && saved.iter().zip(sources).all(|(a, b)| *a == b))
        .then_some(groups)
}

fn save_groups(obj_dir: &Path, units: &[Unit]) {
    let text: Vec<String> = units
        .iter()
        .map(|u| {
            u.sources
                .iter()
                .map(|s| format!("{}\n", s.display()))
                .collect()
        })
        .collect();
    let _ = fs::write(obj_dir.join("groups"), text.join("\n"));
}

fn unit_for(src: &Path, obj_dir: &Path, sources: Vec<PathBuf>) -> Unit {
    let name = if sources.len() == 1 {
        let rel = sources[0].strip_prefix(src).unwrap_or(&sources[0]);
        rel.to_string_lossy().replace(['/', '\\'], "__")
    } else {
        // Named by its first file, so that adding a file elsewhere leaves this object alone.
        let rel = sources[0].strip_prefix(src).unwrap_or(&sources[0]);
        format!(
            "unity__{}+{}",
            rel.to_string_lossy().replace(['/', '\\'], "__"),
            sources.len()
        )
    };
    Unit {
        sources,
        object: obj_dir.join(format!("{name}.o")),
    }
}

/// Compiles every stale unit, `jobs` at a time. A unit of several files that fails is split at
/// the file its first error is in (the earlier half then holds the other side of a name clash)
/// or else in halves, and the parts go back in the queue at once; a single file that fails has
/// its errors reported, each distinct one once.
fn compile_all(
    cxx: &Tool,
    flags: &[String],
    src: &Path,
    obj_dir: &Path,
    groups: Vec<Vec<PathBuf>>,
    jobs: usize,
) -> Vec<Unit> {
    let (mut done, mut stale): (Vec<Unit>, Vec<Unit>) = groups
        .into_iter()
        .map(|g| unit_for(src, obj_dir, g))
        .partition(|u| up_to_date(&u.object));
    if !stale.is_empty() {
        probe(cxx, flags, obj_dir);
    }
    // Largest last: the queue is taken from the end.
    stale.sort_by_key(|u| u.sources.len());
    let total: usize = done.iter().chain(&stale).map(|u| u.sources.len()).sum();
    let queue = Mutex::new((stale, 0usize));
    let wake = Condvar::new();
    let results = Mutex::new((Vec::new(), Vec::<(PathBuf, String)>::new()));
    let split_at = Mutex::new(Vec::new());
    std::thread::scope(|scope| {
        for _ in 0..jobs {
            scope.spawn(|| loop {
                let unit = {
                    let mut q = queue.lock().unwrap();
                    loop {
                        if let Some(u) = q.0.pop() {
                            q.1 += 1;
                            break Some(u);
                        }
                        if q.1 == 0 {
                            break None;
                        }
                        q = wake.wait(q).unwrap();
                    }
                };
                let Some(unit) = unit else {
                    wake.notify_all();
                    break;
                };
                let result = compile(cxx, flags, &unit);
                let mut q = queue.lock().unwrap();
                q.1 -= 1;
                match result {
                    Ok(()) => results.lock().unwrap().0.push(unit),
                    Err(e) if unit.sources.len() == 1 => {
                        results.lock().unwrap().1.push((unit.sources[0].clone(), e))
                    }
                    Err(e) => {
                        let at = first_error_file(&e)
                            .and_then(|f| unit.sources.iter().position(|s| *s == f))
                            .map_or(unit.sources.len() / 2, |k| k.max(1));
                        let mut first = unit.sources;
                        let second = first.split_off(at);
                        let why = e.lines().find(|l| l.contains("error:")).unwrap_or_default();
                        split_at.lock().unwrap().push(why.to_string());
                        q.0.push(unit_for(src, obj_dir, second));
                        q.0.push(unit_for(src, obj_dir, first));
                    }
                }
                wake.notify_all();
            });
        }
    });
    let (built, mut failures) = results.into_inner().unwrap();
    done.extend(built);
    if failures.is_empty() {
        // Every file compiled alone, so each split was a clash of file-local names; the groups
        // are kept, and this shows once, on the build that found it.
        let prefix = format!("{}/", src.display());
        for why in split_at.into_inner().unwrap() {
            println!(
                "cargo:warning=two sources cannot share a unity unit, which slows every clean \
                 build; give the clashing file-local name another name (README.md, Building): {}",
                why.replace(&prefix, "src/")
            );
        }
    }
    if !failures.is_empty() {
        failures.sort();
        report(&failures);
        fail(&format!(
            "the C++ engine did not compile ({} of {} files failed; compiler: `{}` from {}; flags: {})",
            failures.len(),
            total,
            cxx.shown(),
            cxx.var,
            flags.join(" ")
        ));
    }
    done.sort_by(|a, b| a.sources.cmp(&b.sources));
    done
}

/// The file of the first error in a compiler's output (`path:line:col: error: ...`).
fn first_error_file(output: &str) -> Option<PathBuf> {
    output.lines().find_map(|line| {
        let at = line
            .find(": error:")
            .or_else(|| line.find(": fatal error:"))?;
        let mut parts = line[..at].rsplitn(3, ':');
        let (col, row, path) = (parts.next()?, parts.next()?, parts.next()?);
        let numeric = |s: &str| !s.is_empty() && s.bytes().all(|b| b.is_ascii_digit());
        (numeric(col) && numeric(row)).then(|| PathBuf::from(path))
    })
}

/// A tiny compile with the real flags, so that a bad flag or a broken compiler is reported once
/// rather than once per file.
fn probe(cxx: &Tool, flags: &[String], obj_dir: &Path) {
    let source = obj_dir.join("probe.cpp");
    let _ = fs::write(&source, "int quorvel_probe() { return 0; }\n");
    let out = cxx
        .command()
        .args(flags)
        .arg("-c")
        .arg(&source)
        .arg("-o")
        .arg(obj_dir.join("probe.o"))
        .output();
    match out {
        Ok(out) if out.status.success() => {}
        Ok(out) => {
            eprint!("{}", text(&out));
            fail(&format!(
                "the C++ compiler `{}` ({}) fails on an empty file with the flags: {}",
                cxx.shown(),
                cxx.var,
                flags.join(" ")
            ));
        }
        Err(e) => fail(&format!("cannot run `{}` ({}): {e}", cxx.shown(), cxx.var)),
    }
}

fn text(out: &Output) -> String {
    format!(
        "{}{}",
        String::from_utf8_lossy(&out.stdout),
        String::from_utf8_lossy(&out.stderr)
    )
}

fn compile(cxx: &Tool, flags: &[String], unit: &Unit) -> Result<(), String> {
    let depfile = unit.object.with_extension("d");
    let input = if unit.sources.len() == 1 {
        unit.sources[0].clone()
    } else {
        let path = unit.object.with_extension("cpp");
        let mut body = String::new();
        for s in &unit.sources {
            let s = s.to_string_lossy();
            if s.contains('"') || s.contains('\n') {
                return Err(format!(
                    "a source path cannot contain quotes or newlines: {s}"
                ));
            }
            body += &format!("#include \"{s}\"\n");
        }
        if fs::read_to_string(&path).ok().as_deref() != Some(body.as_str()) {
            fs::write(&path, body).map_err(|e| format!("cannot write {path:?}: {e}"))?;
        }
        path
    };
    let _ = fs::remove_file(&unit.object);
    // A unit of several files stops at its first error: it is only split and tried again.
    let fatal = (unit.sources.len() > 1).then_some("-Wfatal-errors");
    let out = cxx
        .command()
        .args(flags)
        .args(fatal)
        .arg("-MMD")
        .arg("-MF")
        .arg(&depfile)
        .arg("-c")
        .arg(&input)
        .arg("-o")
        .arg(&unit.object)
        .stdin(Stdio::null())
        .output()
        .map_err(|e| format!("cannot run `{}`: {e}", cxx.shown()))?;
    if out.status.success() {
        Ok(())
    } else {
        let _ = fs::remove_file(&unit.object);
        Err(text(&out))
    }
}

fn mtime(path: &Path) -> Option<SystemTime> {
    fs::metadata(path).and_then(|m| m.modified()).ok()
}

/// True when the object and its depfile exist and nothing it was built from is newer.
fn up_to_date(object: &Path) -> bool {
    let Some(built) = mtime(object) else {
        return false;
    };
    let Ok(deps) = fs::read_to_string(object.with_extension("d")) else {
        return false;
    };
    let inputs = depfile_inputs(&deps);
    !inputs.is_empty()
        && inputs
            .iter()
            .all(|p| mtime(Path::new(p)).is_some_and(|t| t <= built))
}

/// The prerequisites of the first rule of a make-style depfile: words are separated by
/// unescaped blanks, `\ ` and `\#` stand for the character, `$$` for `$`, and a backslash
/// before a newline continues the line. Other backslashes are literal (Windows paths).
fn depfile_inputs(text: &str) -> Vec<String> {
    let mut words = Vec::new();
    let mut word = String::new();
    let mut seen_target = false;
    let mut chars = text.chars().peekable();
    let end_word = |word: &mut String, words: &mut Vec<String>, seen_target: &mut bool| {
        if word.is_empty() {
            return;
        }
        if !*seen_target {
            if word.ends_with(':') {
                *seen_target = true;
            }
            word.clear();
        } else if word != ":" {
            words.push(std::mem::take(word));
        } else {
            word.clear();
        }
    };
    while let Some(c) = chars.next() {
        match c {
            '\\' => match chars.peek() {
                Some(' ') | Some('#') | Some('\\') => word.push(chars.next().unwrap()),
                Some('\n') => {
                    chars.next();
                    end_word(&mut word, &mut words, &mut seen_target);
                }
                Some('\r') => {
                    chars.next();
                    if chars.peek() == Some(&'\n') {
                        chars.next();
                    }
                    end_word(&mut word, &mut words, &mut seen_target);
                }
                _ => word.push('\\'),
            },
            '$' if chars.peek() == Some(&'$') => {
                chars.next();
                word.push('$');
            }
            '\n' => {
                end_word(&mut word, &mut words, &mut seen_target);
                if seen_target {
                    break;
                }
            }
            c if c.is_whitespace() => end_word(&mut word, &mut words, &mut seen_target),
            c => word.push(c),
        }
    }
    end_word(&mut word, &mut words, &mut seen_target);
    words
}

/// Prints each distinct diagnostic once: a header error seen from several files, or a flag
/// refused by every compile, appears a single time with the file that first showed it.
fn report(failures: &[(PathBuf, String)]) {
    let mut seen = HashSet::new();
    for (file, output) in failures {
        eprintln!("---- {}", file.display());
        // `pending` is the "In file included from" context of the next diagnostic.
        let (mut pending, mut context, mut block) = (Vec::new(), Vec::new(), Vec::<&str>::new());
        let mut flush = |context: &mut Vec<&str>, block: &mut Vec<&str>| {
            if !block.is_empty() && seen.insert(block.join("\n")) {
                for line in context.iter().chain(block.iter()) {
                    eprintln!("{line}");
                }
            }
            context.clear();
            block.clear();
        };
        for line in output.lines() {
            let is_context = line.starts_with("In file included from")
                || line.starts_with("                 from ")
                || (line.contains(": In ") && line.ends_with(':'));
            let starts_diagnostic =
                !line.starts_with(' ') && (line.contains("error:") || line.contains("warning:"));
            if is_context {
                flush(&mut context, &mut block);
                pending.push(line);
            } else if starts_diagnostic {
                flush(&mut context, &mut block);
                context = std::mem::take(&mut pending);
                block.push(line);
            } else if line != "compilation terminated." && !line.ends_with("generated.") {
                block.push(line);
            }
        }
        flush(&mut context, &mut block);
    }
}

fn remove_stale_objects(obj_dir: &Path, keep: &[&PathBuf]) {
    let Ok(entries) = fs::read_dir(obj_dir) else {
        return;
    };
    for e in entries.flatten() {
        let path = e.path();
        let ext = path.extension().and_then(|x| x.to_str());
        if matches!(ext, Some("o" | "d" | "cpp"))
            && !keep.iter().any(|k| path.with_extension("o") == **k)
        {
            let _ = fs::remove_file(&path);
        }
    }
}
