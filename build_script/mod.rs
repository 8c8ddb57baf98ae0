//! The steps of compiling the C++ engine, shared by the macro crate's build script (`build.rs`)
//! and the viewer's (`tools/expand/build.rs`). Also a test target of the macro crate (`cargo
//! test --test build_script`): a build script has no tests of its own.

pub mod depfile;
pub mod engine;
pub mod report;
pub mod tools;
