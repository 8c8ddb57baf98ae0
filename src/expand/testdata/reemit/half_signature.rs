// A signature half written, as an editor hands it while the user types: the error, then the
// item as it came, so that the editor keeps the function and its body.
#[instrument]
fn f(x: u32, y: ) {
    x
}
