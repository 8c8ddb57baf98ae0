//! Every token the compiler can hand to `#[instrument]` comes back as one it accepts:
//! `$crate`, raw identifiers and lifetimes, literals of every kind, doc comments of any
//! content, and nesting far deeper than code is usually written.

// The functions are written to hold odd tokens, not the way clippy likes them.
#![allow(clippy::all, dead_code)]
#![recursion_limit = "9000"]

use quorvel::instrument;

/// What `$crate` paths below resolve to: this crate's root.
pub struct Wrapper(pub u32);

pub fn helper(x: u32) -> Wrapper {
    Wrapper(x + 1)
}

// `$crate` reaches the macro as one identifier, in the signature and in the body.
macro_rules! with_crate_paths {
    ($name:ident) => {
        #[instrument]
        pub fn $name(x: u32) -> $crate::Wrapper {
            let w: $crate::Wrapper = $crate::helper(x);
            $crate::Wrapper(w.0 * 2)
        }
    };
}
with_crate_paths!(through_crate);

#[instrument]
fn r#raw<'r#a, 'b: 'r#a>(r#type: &'r#a str, r#fn: &'b str) -> &'r#a str {
    let r#in = if r#fn.is_empty() { r#type } else { r#fn };
    r#in
}

#[instrument]
fn literals(n: u8) -> usize {
    let strings = ["s\n\u{1F600}", r"raw\", r#"q"q"#, r##"a"#b"##];
    let bytes: [&[u8]; 3] = [b"by\xff", br"raw", br#"q"#];
    let c: [&core::ffi::CStr; 2] = [c"cstr", cr#"raw"#];
    let chars = ['c', '\'', '\u{7FFF}', b'b' as char, b'\x7f' as char];
    let numbers = [
        1u8 as f64,
        0x1F_u16 as f64,
        0o17 as f64,
        0b1010 as f64,
        1_000i128 as f64,
        1.5e3f64,
        2.0f32 as f64,
        7usize as f64,
        1e-3,
    ];
    let negative = -1i8;
    strings.len()
        + bytes.len()
        + c.len()
        + chars.len()
        + numbers.len()
        + (negative as usize & 0)
        + n as usize
}

/// A doc comment with quotes, backslashes \ and a run of `#`: "###############################################################################################################################################################################################################################################################
/// and "#" again.
#[instrument]
fn documented(x: u8) -> u8 {
    x
}

// Nesting far beyond the thousand levels a fixed limit once allowed: `deep_fn!` wraps its
// accumulator in one more pair of parentheses per `@`, and `doubled!` doubles the `@`s once
// per `x`, so the function below holds 2^13 nested groups when `#[instrument]` sees it.
macro_rules! deep_fn {
    ([$($acc:tt)*]) => {
        #[instrument]
        fn deep() -> usize {
            stringify!($($acc)*).len()
        }
    };
    ([$($acc:tt)*] @ $($rest:tt)*) => { deep_fn!([($($acc)*)] $($rest)*); };
}
macro_rules! doubled {
    ([] $($t:tt)*) => { deep_fn!([x] $($t)*); };
    ([x $($k:tt)*] $($t:tt)*) => { doubled!([$($k)*] $($t)* $($t)*); };
}
doubled!([x x x x x x x x x x x x x] @);

#[test]
fn every_kind_of_token_comes_back() {
    assert_eq!(through_crate(1).0, 4);
    assert_eq!(r#raw("t", ""), "t");
    assert_eq!(r#raw("t", "f"), "f");
    assert_eq!(literals(1), 4 + 3 + 2 + 5 + 9 + 1);
    assert_eq!(documented(3), 3);
    assert_eq!(deep(), 2 * 8192 + 1);
}
