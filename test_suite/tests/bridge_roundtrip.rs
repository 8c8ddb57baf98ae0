//! Functions keep their meaning through the macro: every token crosses to the engine and back
//! with its span and hygiene, including tokens made by `macro_rules!` expansions.

// The functions are written the way users write them, not the way clippy likes them.
#![allow(clippy::multiple_bound_locations, clippy::never_loop)]

use quorvel::instrument;

#[instrument]
fn generic<T: Clone + std::fmt::Debug, const N: usize>(items: [T; N]) -> Vec<T>
where
    T: PartialEq,
{
    items.iter().cloned().collect()
}

#[instrument]
fn r#match(r#type: u8, r#fn: &str) -> String {
    format!("{}{}", r#type, r#fn)
}

/// Doc comments become attributes and must survive too.
#[instrument(skip(f))]
#[allow(clippy::needless_lifetimes)]
fn borrow<'a>(#[allow(unused_variables)] s: &'a str, f: impl Fn(&'a str) -> usize) -> usize {
    'outer: loop {
        for _ in 0..3 {
            break 'outer f(s);
        }
    }
}

// `$e:expr` and `$t:ty` reach the macro inside invisible groups, with spans from elsewhere.
macro_rules! adder {
    ($name:ident, $e:expr, $t:ty) => {
        #[instrument]
        fn $name(x: $t) -> $t {
            x * $e
        }
    };
}
adder!(times_three, 1 + 2, u32);

// Hygiene: the macro's own `v` and the caller's `v` are different variables only as long as
// their spans come back exactly as they went in.
macro_rules! shadow {
    ($name:ident, $v:ident) => {
        #[instrument]
        fn $name($v: i32) -> i32 {
            let v = 100;
            $v + v
        }
    };
}
shadow!(add_hundred, v);

#[derive(Debug)]
struct Counter(u32);

impl Counter {
    #[instrument]
    fn bump(&mut self, by: u32) -> u32 {
        self.0 += by;
        self.0
    }

    #[instrument]
    async fn later(&self) -> u32 {
        self.0 * 2
    }
}

#[test]
fn functions_behave_as_written() {
    assert_eq!(generic([1, 2, 3]), vec![1, 2, 3]);
    assert_eq!(r#match(7, "x"), "7x");
    assert_eq!(borrow("four", |s| s.len()), 4);
    assert_eq!(times_three(5), 15, "1 + 2 stays grouped: 5 * (1 + 2)");
    assert_eq!(add_hundred(1), 101);
    let mut c = Counter(1);
    assert_eq!(c.bump(2), 3);
    assert_eq!(test_suite::block_on(c.later()), 6);
}
