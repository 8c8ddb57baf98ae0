// Edition-2015 code: `async`, `await`, `dyn` and `try` as plain names, anonymous parameters
// of trait methods, `try!`, `...` range patterns, bare trait objects, `extern crate` in fns.
// Every item here compiles with `rustc --edition 2015`.
mod try {
    pub fn replacement() -> u8 {
        0
    }
}

mod dyn {
    pub trait Trait {}
    pub fn make() -> u8 {
        1
    }
}

pub trait Write {
    fn write<W>(self, W) -> usize;
    fn pair(&self, u8, &str) {}
    fn many(&mut self, Vec<u8>, [u8; 4], (u8, u16), fn(u8) -> u8, &'static Trait) -> bool;
    fn with_attr(&self, #[allow(unused)] u8) {}
}

pub trait Trait {}

pub fn params(async: u8, await: u8, dyn: u8, try: u8) -> u8 {
    async + await + dyn + try
}

pub fn modules() -> u8 {
    let try_replacement = try::replacement();
    let async = dyn::make();
    let await = |dyn: u8| dyn + 1;
    try_replacement + async + await(async)
}

pub fn old_macros(s: &str) -> Result<u8, std::num::ParseIntError> {
    let a = try!(s.parse::<u8>());
    let b: u8 = try!(s.trim().parse());
    Ok(a + try!(s.parse::<u8>()) + b)
}

pub fn ranges(c: u8) -> bool {
    match c {
        b'0'...b'9' => true,
        b'a'...b'f' | b'A'...b'F' => true,
        _ => false,
    }
}

pub fn crates() -> usize {
    extern crate core;
    extern crate std as standard;
    core::mem::size_of::<standard::string::String>()
}

pub fn objects(x: Box<Trait + Send>, y: &Trait, z: Box<dyn Trait>) -> Box<Fn() -> u8> {
    let _ = (x, y, z);
    Box::new(|| 1)
}

pub struct S {
    pub async: u8,
    pub try: u8,
}

pub fn fields(s: S) -> u8 {
    let S { async, try } = s;
    let t = S { async: async, try };
    t.async + t.try
}

pub fn generics<dyn: Copy, async>(x: dyn, _y: Option<async>) -> dyn {
    x
}

pub fn items_named_so() -> u8 {
    static async: u8 = 1;
    const try: u8 = 2;
    fn await() -> u8 {
        3
    }
    async + try + await()
}
