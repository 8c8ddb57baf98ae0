//! The expansion brings no lint of its own into the user's code: the compiler sees the
//! user's tokens where the user wrote them and ours on the call site. (The compiler lints
//! braces around a block's value only when they stand on one line with it.)

#![deny(warnings, unused_braces)]

use quorvel::instrument;

#[rustfmt::skip]
#[instrument]
fn one(fd: u32) -> usize { fd as usize }

#[rustfmt::skip]
#[instrument(ret)]
fn two(x: u32) -> u32 { x * 2 }

#[rustfmt::skip]
#[instrument(err)]
fn three(x: u32) -> Result<u32, String> { Ok(x) }

#[rustfmt::skip]
#[instrument]
async fn four(x: u32) -> u32 { x }

// A fragment keeps its grouping inside the body: `x * (1 + 2)`.
#[rustfmt::skip]
macro_rules! times {
    ($name:ident, $e:expr) => {
        #[instrument]
        fn $name(x: u32) -> u32 { x * $e }
    };
}
times!(times_three, 1 + 2);

// Moved out of the body, a non-lint inner attribute has the body printed again; the
// parentheses that keep a fragment's grouping there bring no `unused_parens`.
pub trait Size {
    fn size(&self) -> usize;
}
impl Size for u8 {
    fn size(&self) -> usize {
        1
    }
}
#[rustfmt::skip]
macro_rules! printed {
    ($name:ident, $e:expr, $t:ty) => {
        #[instrument(ret)]
        fn $name(x: u32, w: &'static u8) -> u32 {
            #![cfg_attr(all(), allow(unused_mut))]
            let y: u32 = $e;
            let b: &$t = w;
            x * $e + y + b.size() as u32 + ($e)
        }
    };
}
printed!(printed_again, 1 + 2, dyn Size + Sync);

#[test]
fn one_line_bodies_compile_without_warnings() {
    assert_eq!(one(7), 7);
    assert_eq!(two(2), 4);
    assert_eq!(three(3), Ok(3));
    assert_eq!(test_suite::block_on(four(4)), 4);
    assert_eq!(times_three(5), 15);
    assert_eq!(printed_again(5, &1), 22);
}
