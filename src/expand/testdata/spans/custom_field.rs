// A custom field's value keeps its own spans, so that an error in it points into the argument
// list; a parameter named in it comes out as the parameter's own token.
#[instrument(fields(len = v.len(), name))]
fn f(v: Vec<u8>) {}
