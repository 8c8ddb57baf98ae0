//! An instrumented function keeps the signature that was written: whatever the return type,
//! generics, receiver, qualifiers or ABI, it compiles, runs and returns what it returned
//! before.

// Receivers are written in every form a user may write, not the way clippy likes them.
#![allow(clippy::needless_arbitrary_self_type, clippy::boxed_local)]

use std::fmt::Debug;
use std::rc::Rc;

use quorvel::instrument;

// `impl Trait` in the return type, alone and nested in other types.
#[instrument]
fn evens(n: u32) -> impl Iterator<Item = u32> {
    (0..n).filter(|x| x % 2 == 0)
}

#[instrument]
fn adders(by: u8) -> (Box<impl Fn(u8) -> u8 + Send>, Vec<impl Debug>) {
    (Box::new(move |x| x + by), vec![by])
}

#[instrument]
fn displayed(x: u8) -> Result<impl std::fmt::Display, String> {
    if x == 0 {
        return Err("zero".to_string());
    }
    Ok(x)
}

// The never type is stable only as a return type: the hint must not name it.
#[instrument]
fn diverges(code: u8) -> ! {
    panic!("gave up with {code}")
}

// Generics as written: lifetimes, const parameters, bounds and a where clause of several
// predicates, with their trailing commas.
#[instrument]
fn largest<'a, T, const N: usize>(items: &'a [T; N], floor: &'a T) -> Option<&'a T>
where
    T: PartialOrd + Debug,
    [T; N]: Debug,
{
    items
        .iter()
        .filter(|x| *x >= floor)
        .fold(None, |best, x| match best {
            Some(b) if b >= x => Some(b),
            _ => Some(x),
        })
}

#[instrument]
fn nothing_generic(a: u8, b: u8) -> u8
where
{
    a + b
}

#[derive(Debug, Clone, PartialEq)]
struct Counter {
    n: u32,
}

// Every receiver form.
impl Counter {
    #[instrument]
    fn get(&self) -> u32 {
        self.n
    }

    #[instrument]
    fn bump(&mut self, by: u32) -> u32 {
        self.n += by;
        self.n
    }

    #[instrument]
    fn into_inner(self) -> u32 {
        self.n
    }

    #[instrument]
    fn doubled(mut self) -> Self {
        self.n *= 2;
        self
    }

    // Named lifetimes that could be elided, as written on purpose: clippy sees them as it
    // would without the attribute.
    #[allow(clippy::needless_lifetimes)]
    #[instrument]
    fn borrowed<'a>(&'a self) -> &'a u32 {
        &self.n
    }

    #[instrument]
    fn reset(&'_ mut self) {
        self.n = 0;
    }

    #[instrument]
    fn boxed(self: Box<Self>) -> u32 {
        self.n
    }

    #[instrument]
    fn shared(self: Rc<Self>) -> usize {
        Rc::strong_count(&self)
    }

    #[instrument]
    fn typed_ref(self: &Self) -> u32 {
        self.n + 1
    }

    #[instrument]
    fn typed_mut(mut self: Box<Self>) -> Box<Self> {
        self.n += 10;
        self
    }
}

// Qualifiers and an ABI.
#[instrument]
unsafe extern "C" fn add(a: i32, b: i32) -> i32 {
    a.wrapping_add(b)
}

#[instrument]
extern "C" fn negate(a: i32) -> i32 {
    -a
}

/// Attributes, docs and a visibility before the function; inner attributes in its body.
#[instrument]
#[inline]
#[must_use]
pub(crate) fn attributed(x: u8) -> u8 {
    #![allow(clippy::identity_op)]
    x + 0
}

#[instrument]
async fn later(x: u8) -> u8 {
    x + 1
}

// A `$e:expr` fragment keeps its grouping through the macro: `x * (1 + 2)`, not `x * 1 + 2`.
macro_rules! scaled {
    ($name:ident, $e:expr) => {
        #[instrument]
        fn $name(x: u32) -> u32 {
            x * $e
        }
    };
}
scaled!(times_three, 1 + 2);

#[test]
fn impl_trait_return_types() {
    assert_eq!(evens(7).collect::<Vec<_>>(), vec![0, 2, 4, 6]);
    let (add, seen) = adders(3);
    assert_eq!(add(4), 7);
    assert_eq!(format!("{seen:?}"), "[3]");
    assert_eq!(displayed(5).map(|d| d.to_string()), Ok("5".to_string()));
    assert_eq!(displayed(0).map(|d| d.to_string()), Err("zero".to_string()));
    let gave_up = std::panic::catch_unwind(|| diverges(3)).unwrap_err();
    assert_eq!(gave_up.downcast_ref::<String>().unwrap(), "gave up with 3");
}

#[test]
fn generics_and_where_clauses() {
    assert_eq!(largest(&[3, 9, 4], &1), Some(&9));
    assert_eq!(largest(&[3, 9, 4], &10), None);
    assert_eq!(nothing_generic(2, 3), 5);
}

#[test]
fn receivers() {
    let mut c = Counter { n: 1 };
    assert_eq!(c.get(), 1);
    assert_eq!(c.bump(2), 3);
    assert_eq!(*c.borrowed(), 3);
    assert_eq!(c.typed_ref(), 4);
    assert_eq!(c.clone().doubled(), Counter { n: 6 });
    assert_eq!(Box::new(c.clone()).boxed(), 3);
    assert_eq!(Box::new(c.clone()).typed_mut().n, 13);
    let rc = Rc::new(c.clone());
    let _other = Rc::clone(&rc);
    assert_eq!(rc.shared(), 2);
    c.reset();
    assert_eq!(c.into_inner(), 0);
}

#[test]
fn qualifiers_and_abi() {
    // SAFETY: `add` has no preconditions; it is `unsafe` only to show the qualifier survives.
    assert_eq!(unsafe { add(i32::MAX, 1) }, i32::MIN);
    let f: unsafe extern "C" fn(i32, i32) -> i32 = add;
    // SAFETY: as above.
    assert_eq!(unsafe { f(2, 3) }, 5);
    let g: extern "C" fn(i32) -> i32 = negate;
    assert_eq!(g(4), -4);
    assert_eq!(attributed(9), 9);
    assert_eq!(test_suite::block_on(later(1)), 2);
}

#[test]
fn macro_fragments_keep_their_grouping() {
    assert_eq!(times_three(5), 15);
}
