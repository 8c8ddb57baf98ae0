//! Compiles the C++ engine under `src/` with the machine's C++ compiler and links it in, and the
//! Rust side of the compiler boundary as an optimised library of its own
//! (`build_script/bridge_lib.rs`). No build-time crates.
//!
//! The compiler, archiver and flags are found as the cc crate finds them for a host build
//! (`CXX_<target>`, `CXX_<target_with_underscores>`, `HOST_CXX`, `CXX`; likewise `CXXFLAGS` and
//! `AR`), and the optimisation and debug levels follow cargo's `OPT_LEVEL` and `DEBUG`. The
//! sources are compiled as a few unity units, one per job cargo gives us (at most sixteen): the
//! standard headers are then parsed a few times instead of once per file, which is most of a
//! clean build.

// The modules live beside this file rather than under `build/`, CMake's build directory.
#[path = "build_script/bridge_lib.rs"]
mod bridge_lib;
#[path = "build_script/mod.rs"]
mod build_script;

use std::env;
use std::path::PathBuf;

use build_script::engine::{self, Engine};

fn main() {
    let manifest = PathBuf::from(env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var("OUT_DIR").expect("OUT_DIR"));
    let src = manifest.join("src");
    // The bridge reads this test switch at expansion time; a change must expand every user of
    // the macro again, which only a rebuild of the macro crate makes cargo do.
    println!("cargo:rerun-if-env-changed=QUORVEL_CHECK_TEXT_BODY");
    println!("cargo:rerun-if-changed=src/host/bridge.rs");

    // The bridge compiles while the engine does.
    let level = env::var("OPT_LEVEL").unwrap_or_else(|_| "0".into());
    let bridge = bridge_lib::start(&src, &out_dir, &level);
    engine::build(Engine {
        name: "quorvel_engine",
        sources: engine::sources(&src),
        include: vec![&src],
        encoder: Some(src.join("host").join("wire_encode.cpp")),
        // The published crate ships without the CMake build: a build of a checkout is ours.
        warnings: manifest.join("CMakeLists.txt").exists(),
    });
    bridge_lib::finish(bridge);
}
