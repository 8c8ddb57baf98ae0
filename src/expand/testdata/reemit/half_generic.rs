// A generic argument half written: the error, then the item as it came.
#[instrument]
fn f(v: Vec<) {
    drop(v);
}
