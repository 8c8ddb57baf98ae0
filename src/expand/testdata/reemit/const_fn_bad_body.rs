// A `const fn` whose body does not parse takes the tolerant path, which makes no `const`
// check: it is re-emitted, `const` and all.
#[instrument]
const fn f() -> u8 {
    let = ;
    1
}
