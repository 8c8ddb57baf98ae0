// `skip` drops the named parameters only.
#[instrument(skip(v, w))]
fn f(a: u8, v: Vec<u8>, w: String) {}
