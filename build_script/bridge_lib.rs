//! Compiles the compiler boundary, `src/host/bridge.rs`, as a library of its own, optimised.
//!
//! Cargo builds a proc macro at `opt-level = 0` in every profile unless the user's own
//! workspace says otherwise. The bridge runs once per token that crosses between the compiler
//! and the engine, and at level 0 each of its steps is a call: every `Vec::push`, every
//! generic of `proc_macro` that is instantiated in this crate (collecting trees into a stream,
//! encoding them for the compiler), every debug precondition check. Built apart at level 2 by
//! the same compiler, with the flags cargo gives this crate, the same source costs a few times
//! less per token; the macro crate then links it by name (`extern crate`).
//!
//! It is built while the engine compiles. When it cannot be built (a compiler that refuses a
//! flag, say), the macro crate compiles the same file as a module instead, and only speed
//! differs. `QUORVEL_BRIDGE_IN_CRATE` (set to anything) asks for the module, as lints and
//! measurements of the unoptimised bridge want.

use std::env;
use std::fs::File;
use std::path::{Path, PathBuf};
use std::process::{Child, Command};

/// The library's crate name, as `src/lib.rs` names it.
const CRATE: &str = "quorvel_macros_bridge";
/// The `cfg` under which `src/lib.rs` links the library instead of compiling the module.
const CFG: &str = "quorvel_bridge_lib";
const IN_CRATE: &str = "QUORVEL_BRIDGE_IN_CRATE";

/// A build of the library under way: rustc, its output going to a log beside the library.
pub struct Pending {
    dir: PathBuf,
    rustc: Child,
}

/// Starts building the library into `OUT_DIR/bridge`, unless the module is asked for.
pub fn start(src: &Path, out_dir: &Path, level: &str) -> Option<Pending> {
    println!("cargo:rerun-if-env-changed={IN_CRATE}");
    println!("cargo:rustc-check-cfg=cfg({CFG})");
    // rust-analyzer sets this one; `src/lib.rs` reads the module under it.
    println!("cargo:rustc-check-cfg=cfg(rust_analyzer)");
    if env::var_os(IN_CRATE).is_some() {
        return None;
    }
    let dir = out_dir.join("bridge");
    std::fs::create_dir_all(&dir).ok()?;
    let mut cmd = Command::new(env::var_os("RUSTC").unwrap_or_else(|| "rustc".into()));
    cmd.args([
        "--crate-name",
        CRATE,
        "--crate-type",
        "rlib",
        "--edition",
        "2021",
    ])
    .arg("-C")
    .arg(format!("opt-level={}", level_for(level)))
    // One codegen unit: the file is small, and splitting it costs a third more CPU (on two
    // cores, time the engine's compiles wait for) for no speed at run time.
    .args([
        "-C",
        "debuginfo=0",
        "-C",
        "codegen-units=1",
        "-C",
        "embed-bitcode=no",
        "--cap-lints",
        "allow",
    ])
    .arg("--out-dir")
    .arg(&dir)
    .arg(src.join("host").join("bridge.rs"));
    // The flags cargo compiles this crate with (a target CPU, say) apply to its parts alike.
    if let Ok(flags) = env::var("CARGO_ENCODED_RUSTFLAGS") {
        cmd.args(flags.split('\x1f').filter(|f| !f.is_empty()));
    }
    let started = File::create(dir.join("rustc.log"))
        .and_then(|log| Ok((log.try_clone()?, log)))
        .and_then(|(out, err)| cmd.stdout(out).stderr(err).spawn());
    match started {
        Ok(rustc) => Some(Pending { dir, rustc }),
        Err(e) => {
            unbuilt(&format!("cannot run rustc: {e}"));
            None
        }
    }
}

/// Waits for the build; when it succeeded, tells cargo where the library is and that the
/// crate is to link it. A failure is only a warning: the crate then compiles the module.
pub fn finish(pending: Option<Pending>) {
    let Some(mut pending) = pending else { return };
    match pending.rustc.wait() {
        Ok(status) if status.success() => {
            println!("cargo:rustc-link-search=crate={}", pending.dir.display());
            println!("cargo:rustc-cfg={CFG}");
        }
        result => {
            let log = std::fs::read_to_string(pending.dir.join("rustc.log")).unwrap_or_default();
            let why = result.err().map(|e| e.to_string()).unwrap_or_default();
            unbuilt(&(log + &why));
        }
    }
}

fn unbuilt(message: &str) {
    let first = message.lines().find(|l| !l.trim().is_empty()).unwrap_or("");
    println!(
        "cargo:warning=the optimised bridge could not be built; the \
         unoptimised one is used ({first})"
    );
}

/// At least level 2: the reason for building apart; a higher level asked for is kept.
fn level_for(level: &str) -> &str {
    match level {
        "3" | "s" | "z" => level,
        _ => "2",
    }
}
