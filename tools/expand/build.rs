//! Compiles the macro's engine and the viewer (`tools/quorvel_expand.cpp`) with the macro's
//! own build steps (`build_script/`), into one static library that holds the program's `main`.

#[path = "../../build_script/mod.rs"]
mod build_script;

use std::env;
use std::path::PathBuf;

use build_script::engine::{self, Engine};

fn main() {
    let manifest = PathBuf::from(env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let root = manifest.join("..").join("..");
    let src = root.join("src");
    let tools_lib = root.join("tools").join("lib");
    // The viewer prints with the engine's readable printer and calls the entry as the bridge
    // does, through the wire's peer: the files the macro itself is built without.
    let mut sources = engine::sources(&src);
    sources.extend(engine::TOOLS_ONLY.iter().map(|f| src.join(f)));
    sources.push(root.join("tools").join("quorvel_expand.cpp"));
    engine::build(Engine {
        name: "quorvel_expand_tool",
        sources,
        include: vec![&src, &tools_lib],
        encoder: None,
        warnings: true,
    });
}
