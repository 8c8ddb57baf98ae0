extern "C" fn raw(p: *const u8, len: usize, ...) -> u8 { unsafe { let q = &raw const *p; *q.add(len) } }
