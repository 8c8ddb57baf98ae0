// Read tolerantly, the body is not looked into: its inner attribute stays where it was.
#[instrument]
fn f() {
    #![allow(unused_variables)]
    let = ;
}
