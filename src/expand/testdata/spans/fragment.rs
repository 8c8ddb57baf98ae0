// A `$e:expr` fragment stays in its invisible group, in the body and in a field's value, so
// that the compiler reads it as one expression whatever surrounds it.
#[instrument(fields(n = «a + 1»))]
fn f(a: u8) -> u8 {
    «a + 1» * 2
}
