// Let chains, let-else, labeled blocks with values.
fn let_chains(a: Option<u8>, b: Result<u8, ()>) -> u8 {
    if let Some(x) = a && let Ok(y) = b && x > y {
        return x;
    }
    while let Some(x) = a && x < 3 {
        break;
    }
    0
}

fn let_else(v: &[u8]) -> u8 {
    let [first, .., last] = v else { return 0 };
    let Some(x) = v.first().copied() else {
        panic!("empty");
    };
    let (Ok(n) | Err(n)) = u8::try_from(x as u32).map_err(|_| 0u8) else { unreachable!() };
    first + last + n
}

fn labeled(v: &[u8]) -> u8 {
    let r = 'found: {
        for &x in v {
            if x == 3 {
                break 'found x;
            }
        }
        'inner: loop {
            continue 'inner;
        }
    };
    'a: { break 'a }
    r
}
