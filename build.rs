//! Compiles the C++ engine under `src/` with the machine's C++ compiler and links it in.
//!
//! No build-time crates. The sources (`src/**/*.cpp`, not `*_test.cpp`) are compiled as a few
//! unity translation units, one per job cargo gives us (at most eight): the standard headers are
//! then parsed a few times instead of once per file, which is most of a clean build. Files that
//! cannot share a unit (two file-local helpers with one name) are found by splitting a failing
//! unit at the file of its first error until every part compiles; the split is remembered for
//! later builds.
//!
//! The compiler, archiver and flags are found as the cc crate finds them for a host build
//! (`CXX_<target>`, `CXX_<target_with_underscores>`, `HOST_CXX`, `CXX`; likewise `CXXFLAGS` and
//! `AR`), and the optimisation and debug levels follow cargo's `OPT_LEVEL` and `DEBUG`. An object
//! is fresh when its depfile's inputs are older than it and the compiler and flags it was built
//! with (kept in a stamp file) are the current ones.
//!
//! The Rust side of the compiler boundary is compiled here too, optimised, as a library of its
//! own (`build_script/bridge_lib.rs`).

// The modules live beside this file rather than under `build/`, CMake's build directory.
#[path = "build_script/bridge_lib.rs"]
mod bridge_lib;
#[path = "build_script/compile.rs"]
mod compile;
#[path = "build_script/fresh.rs"]
mod fresh;
#[path = "build_script/report.rs"]
mod report;
#[path = "build_script/tools.rs"]
mod tools;
#[path = "build_script/units.rs"]
mod units;

use std::env;
use std::fs;
use std::path::{Path, PathBuf};

use report::fail;

fn main() {
    let manifest = PathBuf::from(env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var("OUT_DIR").expect("OUT_DIR"));
    let src = manifest.join("src");
    println!("cargo:rerun-if-changed=src");
    // The bridge reads this test switch at expansion time; a change must expand every user of
    // the macro again, which only a rebuild of the macro crate makes cargo do.
    println!("cargo:rerun-if-env-changed=QUORVEL_CHECK_TEXT_BODY");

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
    let flags = tools::engine_flags(&version, &level, &debug, user_flags, &src);
    let hot_flags = tools::hot_flags(&flags);

    // The bridge compiles while the engine does.
    let bridge = bridge_lib::start(&src, &out_dir, &level);

    let obj_dir = out_dir.join("obj");
    fs::create_dir_all(&obj_dir)
        .unwrap_or_else(|e| fail(&format!("cannot create {obj_dir:?}: {e}")));
    let stamped: Vec<String> = flags
        .iter()
        .chain(hot_flags.iter().flatten())
        .cloned()
        .collect();
    fresh::check_stamp(&cxx, &version, &stamped, &obj_dir);

    let mut sources = Vec::new();
    units::collect_sources(&src, &mut sources);
    sources.sort();
    // The hot files are units of their own when their flags differ; the others share units.
    let (hot, sources): (Vec<PathBuf>, Vec<PathBuf>) = sources.into_iter().partition(|s| {
        hot_flags.is_some()
            && tools::HOT
                .iter()
                .any(|h| s.strip_prefix(&src).is_ok_and(|r| r == Path::new(h)))
    });
    let jobs: usize = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse().ok())
        .unwrap_or(1)
        .max(1);
    // More units than eight only repeat the headers: the largest file bounds the time anyway.
    let groups = units::load_groups(&obj_dir, &sources)
        .unwrap_or_else(|| units::partition(&sources, jobs.min(8)));

    let units = compile::compile_all(
        &cxx,
        &flags,
        hot_flags.as_deref().unwrap_or(&flags),
        &src,
        &obj_dir,
        groups,
        hot,
        jobs,
    );
    let shared: Vec<&units::Unit> = units.iter().filter(|u| !u.hot).collect();
    units::save_groups(&obj_dir, &shared);
    let objects: Vec<&PathBuf> = units.iter().map(|u| &u.object).collect();
    fresh::remove_stale_objects(&obj_dir, &objects);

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

    bridge_lib::finish(bridge);
    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static=quorvel_engine");
    let runtime = if target.contains("apple") || target.contains("freebsd") {
        "c++"
    } else {
        "stdc++"
    };
    println!("cargo:rustc-link-lib=dylib={runtime}");
}
