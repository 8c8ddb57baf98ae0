// Statements before the matched one and a nested item after it are re-emitted in order,
// unchanged; the matched statement keeps its `;`.
#[instrument]
fn f(n: u8) {
    let m = n + 1;
    println!("{}", m);
    Box::pin(async move { parse(m) });
    fn parse(_: u8) {}
}
