// Read in full, the body's inner attributes move to the front of the outer braces.
#[instrument]
fn f() {
    #![allow(unused_variables)]
    //! Inner docs count too.
    let x = 1;
}
