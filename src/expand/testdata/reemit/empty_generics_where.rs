// Empty angle brackets stay; a where clause without predicates goes, `where` and all.
#[instrument]
fn f<>() where {}
