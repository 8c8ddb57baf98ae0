//! `cargo run -p quorvel-expand -- [--only] FILE.rs`: what `#[instrument]` makes of a file.
//!
//! The program is the C++ viewer, `tools/quorvel_expand.cpp`, linked with the engine as the
//! macro runs it; its `main` is the program's entry, so this crate has none of its own.

#![no_main]
