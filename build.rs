//! Compiles the C++ engine under `src/` with the machine's C++ compiler and links it in.
//!
//! No build-time crates: this script finds the sources, runs the compiler on them in parallel,
//! archives the objects and tells cargo what to link. `CXX`, `CXXFLAGS` and `AR` are honoured.
//! An object is rebuilt only when its source or a header it includes has changed.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{exit, Command};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::time::SystemTime;

fn main() {
    let manifest = PathBuf::from(env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var("OUT_DIR").expect("OUT_DIR"));
    let src = manifest.join("src");

    println!("cargo:rerun-if-changed=src");
    for var in ["CXX", "CXXFLAGS", "AR"] {
        println!("cargo:rerun-if-env-changed={var}");
    }

    let cxx = env::var("CXX").unwrap_or_else(|_| "c++".to_string());
    let ar = env::var("AR").unwrap_or_else(|_| "ar".to_string());
    let target = env::var("TARGET").unwrap_or_default();
    if target.contains("msvc") {
        fail("building with MSVC is not supported yet; see README.md (Windows)");
    }
    check_compiler(&cxx);

    let mut flags: Vec<String> = ["-std=c++17", "-O2", "-fPIC", "-Wall", "-Wextra"]
        .iter()
        .map(|s| s.to_string())
        .collect();
    if let Ok(extra) = env::var("CXXFLAGS") {
        flags.extend(extra.split_whitespace().map(str::to_string));
    }
    flags.push(format!("-I{}", src.display()));

    let mut sources = Vec::new();
    collect_sources(&src, &mut sources);
    sources.sort();

    let obj_dir = out_dir.join("obj");
    fs::create_dir_all(&obj_dir)
        .unwrap_or_else(|e| fail(&format!("cannot create {obj_dir:?}: {e}")));

    let jobs: usize = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse().ok())
        .unwrap_or(1)
        .max(1);
    let objects: Vec<PathBuf> = sources
        .iter()
        .map(|s| {
            let rel = s.strip_prefix(&src).unwrap_or(s);
            let name = rel.to_string_lossy().replace(['/', '\\'], "__");
            obj_dir.join(format!("{name}.o"))
        })
        .collect();

    let next = AtomicUsize::new(0);
    let errors = Mutex::new(Vec::<String>::new());
    std::thread::scope(|scope| {
        for _ in 0..jobs.min(sources.len().max(1)) {
            scope.spawn(|| loop {
                let i = next.fetch_add(1, Ordering::SeqCst);
                if i >= sources.len() {
                    break;
                }
                if let Err(e) = compile(&cxx, &flags, &sources[i], &objects[i]) {
                    errors.lock().unwrap().push(e);
                }
            });
        }
    });
    let errors = errors.into_inner().unwrap();
    if !errors.is_empty() {
        for e in &errors {
            eprintln!("{e}");
        }
        fail("the C++ engine did not compile");
    }

    let archive = out_dir.join("libquorvel_engine.a");
    let _ = fs::remove_file(&archive);
    let status = Command::new(&ar)
        .arg("crs")
        .arg(&archive)
        .args(&objects)
        .status()
        .unwrap_or_else(|e| fail(&format!("cannot run the archiver `{ar}` (set AR): {e}")));
    if !status.success() {
        fail(&format!("`{ar}` failed to archive the engine"));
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

fn check_compiler(cxx: &str) {
    match Command::new(cxx).arg("--version").output() {
        Ok(out) if out.status.success() => {}
        _ => fail(&format!(
            "no C++ compiler found: `{cxx}` cannot be run. Install a C++17 compiler \
             or set CXX to one (for example CXX=g++ or CXX=clang++)"
        )),
    }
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

fn mtime(path: &Path) -> Option<SystemTime> {
    fs::metadata(path).and_then(|m| m.modified()).ok()
}

/// True when the object and its dependency file exist and nothing it was built from is newer.
fn up_to_date(object: &Path, depfile: &Path) -> bool {
    let Some(built) = mtime(object) else {
        return false;
    };
    let Ok(deps) = fs::read_to_string(depfile) else {
        return false;
    };
    // Make-style: "obj: a.cpp b.h \\\n c.h"; paths here contain no spaces.
    let Some((_, list)) = deps.split_once(": ") else {
        return false;
    };
    list.split_whitespace()
        .filter(|p| *p != "\\")
        .all(|p| mtime(Path::new(p)).is_some_and(|t| t <= built))
}

fn compile(cxx: &str, flags: &[String], source: &Path, object: &Path) -> Result<(), String> {
    let depfile = object.with_extension("d");
    if up_to_date(object, &depfile) {
        return Ok(());
    }
    let out = Command::new(cxx)
        .args(flags)
        .arg("-MMD")
        .arg("-MF")
        .arg(&depfile)
        .arg("-c")
        .arg(source)
        .arg("-o")
        .arg(object)
        .output()
        .map_err(|e| format!("cannot run `{cxx}`: {e}"))?;
    if out.status.success() {
        Ok(())
    } else {
        Err(format!(
            "{}{}",
            String::from_utf8_lossy(&out.stdout),
            String::from_utf8_lossy(&out.stderr)
        ))
    }
}
