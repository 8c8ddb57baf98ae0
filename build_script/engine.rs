//! Compiles C++ sources as a few unity units, all at once, into a static library that cargo
//! links. Every build compiles everything: the build reruns only when a file the objects were
//! built from, the compiler or its flags change (developers have CMake for small steps).

use std::env;
use std::fs::{self, File};
use std::path::{Path, PathBuf};
use std::process::{Child, Stdio};

use super::depfile;
use super::report::{fail, report};
use super::tools;

/// What to build: the library `lib{name}.a` from `sources`, with `include` on the include path.
pub struct Engine<'a> {
    pub name: &'a str,
    pub sources: Vec<PathBuf>,
    pub include: Vec<&'a Path>,
    /// The answer's encoder, compiled alone (see `tools::encoder_flags`).
    pub encoder: Option<PathBuf>,
    /// The house's warnings on; they are shown when a unit fails.
    pub warnings: bool,
}

/// Files of the engine that only its tests and tools call (the wire's peer, which plays the
/// bridge's side; the readable printer): the macro itself is built without them.
pub const TOOLS_ONLY: &[&str] = &["host/wire_peer.cpp", "syntax/pretty.cpp"];

/// The `.cpp` files under `dir` that the macro is built from, tests (`*_test.cpp`) and
/// `TOOLS_ONLY` left out, sorted: a folder's files, which share headers, then sit side by side.
pub fn sources(dir: &Path) -> Vec<PathBuf> {
    fn walk(dir: &Path, out: &mut Vec<PathBuf>) {
        for entry in fs::read_dir(dir).into_iter().flatten().flatten() {
            let path = entry.path();
            let name = path.file_name().and_then(|n| n.to_str()).unwrap_or("");
            if path.is_dir() {
                walk(&path, out);
            } else if name.ends_with(".cpp") && !name.ends_with("_test.cpp") {
                out.push(path);
            }
        }
    }
    let mut out = Vec::new();
    walk(dir, &mut out);
    out.retain(|p| TOOLS_ONLY.iter().all(|t| *p != dir.join(t)));
    out.sort();
    out
}

/// Compiles the engine, archives it and tells cargo to link it with the C++ runtime. Every file
/// an object was built from is announced as `rerun-if-changed`.
pub fn build(engine: Engine) {
    let out_dir = PathBuf::from(env::var("OUT_DIR").expect("OUT_DIR"));
    // A proc macro runs in the compiler, so TARGET is the host here; a cross build's target
    // compiler (CXX_<their target>, TARGET_CXX) is never read.
    let target = env::var("TARGET").unwrap_or_default();
    if target.contains("msvc") {
        fail("building with MSVC is not supported yet; see README.md (Windows)");
    }
    let cxx = tools::tool("CXX", &target, "c++");
    let ar = tools::tool("AR", &target, "ar");
    let user_flags = tools::lookup("CXXFLAGS", &target).map(|(_, v)| tools::split_words(&v));
    let version = tools::compiler_version(&cxx);
    let level = env::var("OPT_LEVEL").unwrap_or_else(|_| "0".into());
    let debug = env::var("DEBUG").unwrap_or_default();
    let flags = tools::engine_flags(
        &version,
        &level,
        &debug,
        engine.warnings,
        user_flags,
        &engine.include,
    );
    let jobs: usize = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse().ok())
        .unwrap_or(1);

    // The encoder is a unit of its own when its flags differ; the others share units.
    let encoder_flags = tools::encoder_flags(&flags);
    let (alone, shared): (Vec<PathBuf>, Vec<PathBuf>) = engine
        .sources
        .into_iter()
        .partition(|s| encoder_flags.is_some() && engine.encoder.as_ref() == Some(s));
    // Past sixteen units the headers only repeat: the largest files bound the time anyway. (With
    // twelve, a unit of the files whose bytes underrate their cost was the slowest by 0.1 s.)
    let mut units: Vec<(Vec<PathBuf>, &[String])> = partition(&shared, jobs.clamp(1, 16))
        .into_iter()
        .map(|u| (u, flags.as_slice()))
        .collect();
    units.extend(
        alone
            .into_iter()
            .map(|s| (vec![s], encoder_flags.as_deref().unwrap())),
    );

    let obj_dir = out_dir.join(format!("{}-obj", engine.name));
    let _ = fs::remove_dir_all(&obj_dir);
    fs::create_dir_all(&obj_dir)
        .unwrap_or_else(|e| fail(&format!("cannot create {obj_dir:?}: {e}")));
    // Every unit's compiler runs at once, a process each, its output going to a file of its own:
    // a pipe could fill up while another compiler is waited for.
    let running: Vec<_> = units
        .iter()
        .enumerate()
        .map(|(i, (sources, flags))| {
            start(&cxx, flags, sources, obj_dir.join(format!("unit{i}.o")))
        })
        .collect();
    let mut objects = Vec::new();
    let mut failures = Vec::new();
    for unit in running {
        match unit.and_then(finish) {
            Ok(object) => objects.push(object),
            Err(failure) => failures.push(failure),
        }
    }
    if !failures.is_empty() {
        report(&failures);
        fail(&format!(
            "the C++ engine did not compile ({} of {} units failed; compiler: `{}` from {}; flags: {})",
            failures.len(),
            units.len(),
            cxx.shown(),
            cxx.var,
            flags.join(" ")
        ));
    }

    let mut inputs = Vec::new();
    for object in &objects {
        let text = fs::read_to_string(object.with_extension("d")).unwrap_or_default();
        inputs.extend(depfile::inputs(&text));
    }
    inputs.sort();
    inputs.dedup();
    // The unity files are written by every run: not inputs.
    for input in inputs
        .iter()
        .filter(|p| !Path::new(p).starts_with(&obj_dir))
    {
        println!("cargo:rerun-if-changed={input}");
    }

    let archive = out_dir.join(format!("lib{}.a", engine.name));
    let _ = fs::remove_file(&archive);
    let status = ar
        .command()
        .arg("crs")
        .arg(&archive)
        .args(&objects)
        .status();
    match status {
        Ok(s) if s.success() => {}
        Ok(_) => fail(&format!("`{}` failed to archive the engine", ar.shown())),
        Err(e) => fail(&format!(
            "cannot run the archiver `{}` ({}): {e}",
            ar.shown(),
            ar.var
        )),
    }
    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={}", engine.name);
    let runtime = if target.contains("apple") || target.contains("freebsd") {
        "c++"
    } else {
        "stdc++"
    };
    println!("cargo:rustc-link-lib=dylib={runtime}");
}

/// Consecutive sources (so that a folder's files, which share headers, stay together) in at
/// most `units` groups of about equal size; a unit's cost is its code plus the headers it parses.
pub fn partition(sources: &[PathBuf], units: usize) -> Vec<Vec<PathBuf>> {
    let sizes: Vec<u64> = sources
        .iter()
        .map(|s| fs::metadata(s).map_or(0, |m| m.len()))
        .collect();
    group_by_size(&sizes, units)
        .into_iter()
        .map(|g| g.into_iter().map(|i| sources[i].clone()).collect())
        .collect()
}

/// The indices of `sizes` in at most `units` runs whose largest cost is the least possible.
fn group_by_size(sizes: &[u64], units: usize) -> Vec<Vec<usize>> {
    // What a unit costs beyond its files, the headers, and a file beyond its bytes (the headers
    // only it includes, the templates it instantiates), in bytes of source: measured, a small
    // file of the generators costs as much as a large one of the lexer.
    const HEADERS: u64 = 25_000;
    const FILE: u64 = 8_000;
    let fill = |cap: u64| {
        let mut groups: Vec<Vec<usize>> = Vec::new();
        let mut load = u64::MAX;
        for (i, &n) in sizes.iter().enumerate() {
            if load.saturating_add(n + FILE) > cap {
                groups.push(Vec::new());
                load = HEADERS;
            }
            load += n + FILE;
            groups.last_mut().unwrap().push(i);
        }
        groups
    };
    let (mut lo, mut hi) = (
        HEADERS + FILE + sizes.iter().max().copied().unwrap_or(0),
        HEADERS + sizes.iter().map(|n| n + FILE).sum::<u64>(),
    );
    while lo < hi {
        let mid = lo + (hi - lo) / 2;
        if fill(mid).len() <= units.max(1) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    fill(lo)
}

/// A unit's compiler, started: its input (a source, or the unity file that includes several),
/// and the object it writes, with a depfile and a log of its output beside it.
struct Running {
    child: Child,
    input: PathBuf,
    object: PathBuf,
}

/// Starts compiling one unit into `object`. The error is the unit's first file and why.
fn start(
    cxx: &tools::Tool,
    flags: &[String],
    sources: &[PathBuf],
    object: PathBuf,
) -> Result<Running, (PathBuf, String)> {
    let input = if let [one] = sources {
        one.clone()
    } else {
        let unity = object.with_extension("cpp");
        let mut body = String::new();
        for s in sources {
            let s = s.to_string_lossy();
            if s.contains('"') || s.contains('\n') {
                let e = "a source path cannot contain quotes or newlines".to_string();
                return Err((sources[0].clone(), e));
            }
            body += &format!("#include \"{s}\"\n");
        }
        fs::write(&unity, body).map_err(|e| (unity.clone(), e.to_string()))?;
        unity
    };
    let log = File::create(object.with_extension("log"))
        .and_then(|out| Ok((out.try_clone()?, out)))
        .map_err(|e| {
            (
                input.clone(),
                format!("cannot write the compiler's log: {e}"),
            )
        })?;
    let child = cxx
        .command()
        .args(flags)
        .arg("-MMD")
        .arg("-MF")
        .arg(object.with_extension("d"))
        .arg("-c")
        .arg(&input)
        .arg("-o")
        .arg(&object)
        .stdin(Stdio::null())
        .stdout(log.0)
        .stderr(log.1)
        .spawn()
        .map_err(|e| (input.clone(), format!("cannot run `{}`: {e}", cxx.shown())))?;
    Ok(Running {
        child,
        input,
        object,
    })
}

/// Waits for a unit's compiler: its object, or its input and what the compiler said.
fn finish(mut unit: Running) -> Result<PathBuf, (PathBuf, String)> {
    match unit.child.wait() {
        Ok(status) if status.success() => Ok(unit.object),
        result => {
            let log = fs::read_to_string(unit.object.with_extension("log")).unwrap_or_default();
            let why = result.err().map(|e| e.to_string()).unwrap_or_default();
            Err((unit.input, log + &why))
        }
    }
}

#[cfg(test)]
mod tests {
    use super::{group_by_size, sources, TOOLS_ONLY};
    use std::fs;

    #[test]
    fn sources_leave_out_tests_and_tool_only_files() {
        let dir = std::env::temp_dir().join(format!("qv-sources-{}", std::process::id()));
        let _ = fs::remove_dir_all(&dir);
        let files = ["b/z.cpp", "b/z_test.cpp", "a.cpp", "b/y.h", "host/wire.cpp"];
        for f in files.iter().chain(TOOLS_ONLY) {
            let path = dir.join(f);
            fs::create_dir_all(path.parent().unwrap()).unwrap();
            fs::write(path, "").unwrap();
        }
        let want: Vec<_> = ["a.cpp", "b/z.cpp", "host/wire.cpp"]
            .map(|f| dir.join(f))
            .into();
        assert_eq!(sources(&dir), want);
        fs::remove_dir_all(&dir).unwrap();

        // The viewer adds these by name: a renamed one must be renamed here too.
        let src = std::path::Path::new(env!("CARGO_MANIFEST_DIR")).join("src");
        for file in TOOLS_ONLY {
            assert!(src.join(file).is_file(), "{file}");
        }
    }

    #[test]
    fn groups_are_runs_of_balanced_size() {
        type Case<'a> = (&'a [u64], usize, &'a [&'a [usize]]);
        let cases: &[Case] = &[
            (&[10, 10, 10, 10], 2, &[&[0, 1], &[2, 3]]),
            // the largest file bounds a unit: the small ones share the others
            (&[100_000, 1, 1, 1], 2, &[&[0], &[1, 2, 3]]),
            // a file costs more than its bytes: many small ones weigh as much as a large one
            (&[30_000, 1, 1, 1, 1], 2, &[&[0], &[1, 2, 3, 4]]),
            (&[20_000, 1, 1, 1, 1, 1, 1], 2, &[&[0, 1], &[2, 3, 4, 5, 6]]),
            // one unit holds everything; more units than files give one file each
            (&[5, 6, 7], 1, &[&[0, 1, 2]]),
            (&[5, 6, 7], 8, &[&[0], &[1], &[2]]),
            (&[], 4, &[]),
        ];
        for (sizes, units, want) in cases {
            let got = group_by_size(sizes, *units);
            let want: Vec<Vec<usize>> = want.iter().map(|g| g.to_vec()).collect();
            assert_eq!(got, want, "{sizes:?} in {units}");
        }
    }
}
