// `ret`: the body runs in a closure called at once, so that an early `return` still reaches
// the return event, which is at the span's level and uses debug formatting.
#[instrument(ret)]
fn double(n: u32) -> u32 {
    if n == 0 {
        return 0;
    }
    n * 2
}
