// `&raw const/mut`, const blocks, C-string literals, const generics.
use std::ffi::CStr;

#[repr(packed)]
struct Packed {
    a: u8,
    b: u32,
}

fn raw_refs(p: &mut Packed) -> (*const u32, *mut u8) {
    let b = &raw const p.b;
    let a = &raw mut p.a;
    (b, a)
}

fn const_blocks<const N: usize>() -> [Vec<u8>; N] {
    const { assert!(N > 0) };
    let v = [const { Vec::new() }; N];
    if const { N > 3 } {}
    v
}

fn c_strings() -> &'static CStr {
    let _raw = cr"raw \n";
    let _bytes = br#"bytes"#;
    c"hello"
}

fn const_args<const N: usize>(x: [u8; N]) -> [u8; { N }] where [(); N + 1]: Sized {
    x
}

fn generic_consts() {
    let _ = const_args::<3>([0; 3]);
    let _ = std::mem::size_of::<[u8; { 2 + 2 }]>();
}
