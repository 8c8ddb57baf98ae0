// A `const fn` is refused at the attribute, and handed back with its own spans.
#[instrument]
const fn f() -> u8 {
    1
}
