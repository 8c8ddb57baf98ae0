fn l(v: Vec<Option<(u8, String)>>) -> usize { let n = 'a: { for x in &v { let Some((k, ref name)) = *x else { break 'a 0; }; if *k > 3 { break 'a name.len(); } } v.len() }; n }
