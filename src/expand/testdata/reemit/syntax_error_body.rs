// A body that does not parse goes through the tolerant path: its tokens come back as they
// were, for the compiler to report.
#[instrument]
fn f(a: u8) -> u8 {
    let = ;
    a
}
