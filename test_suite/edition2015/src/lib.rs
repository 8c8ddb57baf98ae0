//! `#[instrument]` on functions that only edition 2015 accepts: `async`, `await`, `dyn` and
//! `try` as plain names, anonymous parameters in trait methods, `try!`, `...` range patterns
//! and bare trait objects. The macro is not told the edition, so it must read all of them.

// The old forms are the point of this crate.
#![allow(
    anonymous_parameters,
    bare_trait_objects,
    deprecated,
    ellipsis_inclusive_range_patterns,
    keyword_idents
)]

extern crate quorvel;

use quorvel::instrument;

/// A module named with a later keyword.
pub mod try {
    /// Stands in for the module of the same name in older derive crates.
    pub fn replacement() -> u8 {
        2
    }
}

/// A trait whose methods have anonymous parameters.
pub trait Sink {
    /// Writes the length of `W`'s text; the parameter has no name.
    fn write<W: ToString>(self, W) -> usize;

    /// A provided method with anonymous parameters, instrumented: they bind nothing, so they
    /// record nothing.
    #[instrument(skip(self))]
    fn pair(&self, u8, &str) -> u8 {
        7
    }
}

/// A sink that counts.
#[derive(Debug)]
pub struct Counter;

impl Sink for Counter {
    #[instrument(skip(w))]
    fn write<W: ToString>(self, w: W) -> usize {
        w.to_string().len()
    }
}

/// Every later keyword as a parameter name.
#[instrument]
pub fn params(async: u8, await: u8, dyn: u8, try: u8) -> u8 {
    async + await + dyn + try
}

/// A path through a module named `try`.
#[instrument]
pub fn via_module() -> u8 {
    let try_replacement = try::replacement();
    let async = try_replacement * 2;
    let await = async + 1;
    await - 1
}

/// `try!` and `...` range patterns.
#[instrument(err)]
pub fn parse_digit(s: &str) -> Result<u8, std::num::ParseIntError> {
    let n: u8 = try!(s.parse());
    Ok(match n {
        0...9 => n,
        _ => 9,
    })
}

/// A bare trait object, and `extern crate` inside a function.
#[instrument(skip(f))]
pub fn call(f: &Fn(u8) -> u8, x: u8) -> u8 {
    extern crate std as standard;
    standard::convert::identity(f(x))
}
