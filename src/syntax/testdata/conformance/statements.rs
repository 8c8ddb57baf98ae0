// Where statements end: block-like expressions, macros, items and `let` in one body.
fn boundaries(mut x: i32, y: Option<i32>, v: &mut [i32]) -> i32 {
    let z = loop {
        break 5;
    };
    match x {
        _ => {}
    }
    (x, _) = (1, 2);
    if x > 0 {
    } else if x < 0 {
    } else {
    }
    {}
    [1, 2];
    {}
    (1);
    unsafe { v.as_ptr() }.is_null();
    match y {
        Some(a) if a > 1 => a,
        Some(0 | 1) | None => 0,
        _ => -1,
    };
    {
        1
    } - 1;
    let _ = 'a: {
        if x == 1 {
            break 'a 1;
        }
        2
    };
    'outer: for i in 0..10 {
        while let Some(_) = y {
            continue 'outer;
        }
        if i == 3 {
            break 'outer;
        }
    }
    let (a, b);
    (a, b) = (1, 2);
    let f: fn() -> u8 = || 1;
    let _ = f();
    let s = S { a: 1 };
    S { a: 2 }.a;
    S { a: 3 };
    let _ = s.a.checked_add(1).map(|n| n * 2).unwrap_or_default();
    *v.first_mut().unwrap() += a + b;
    &mut x;
    -x;
    !x;
    ..;
    0..;
    let _ = v.as_ptr() as *const u8 as usize;
    let w = vec![1, 2, 3];
    let _ = w.iter().copied().sum::<i32>();
    || {};
    #[allow(unused_variables)]
    let unused = 1;
    #[allow(unused_must_use)]
    {
        x.checked_add(1);
    }
    /// A documented nested function.
    const fn inner(n: i32) -> i32 {
        n
    }
    struct Local {
        a: i32,
    }
    impl Local
    where
        Self: Sized,
    {
        fn get(&self) -> i32 {
            self.a
        }
    }
    enum E {
        A(u8),
        B { x: u8 },
    }
    union U {
        a: u8,
    }
    type T<'a> = &'a u8;
    use std::fmt::Write as _;
    static GREETING: &str = "hi";
    const _: () = assert!(true);
    extern "C" {
        fn abort() -> !;
    }
    macro_rules! add {
        ($a:expr, $b:expr) => {
            $a + $b
        };
    }
    let _ = add!(1, 2);
    add!(1, 2);
    println!("{}", GREETING);
    let _ = (Local { a: 1 }.get(), E::A(1), U { a: 1 }, inner(1));
    z + x
}

struct S {
    a: i32,
}

fn tails(v: Vec<u8>) -> usize {
    if v.is_empty() {
        return 0;
    }
    v.len()
}

fn macro_tail() -> Vec<u8> {
    vec![1, 2]
}

fn diverges() -> ! {
    loop {}
}

fn empty() {}

fn semis() {
    ;
    let _x = 1;;
}

async fn awaits() -> u8 {
    let x = async { 1 }.await;
    async move {}.await;
    x
}
