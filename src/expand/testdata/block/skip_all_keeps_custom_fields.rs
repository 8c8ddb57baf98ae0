// `skip_all` drops every parameter; custom fields remain.
#[instrument(skip_all, fields(n = a.len(), ?extra))]
fn f(a: Vec<u8>, b: u8) {}
