// Newer attribute and item syntax: unsafe attributes, unsafe extern blocks with safe items,
// GATs, nested items in bodies.
#[unsafe(no_mangle)]
pub extern "C" fn exported() -> i32 {
    0
}

#[unsafe(export_name = "other")]
pub unsafe extern "C-unwind" fn other(x: i32, ...) -> i32 {
    x
}

unsafe extern "C" {
    pub safe fn abs(x: i32) -> i32;
    pub unsafe fn strlen(p: *const u8) -> usize;
    safe static ERRNO: i32;
}

trait Lending {
    type Item<'a>
    where
        Self: 'a;
    fn next<'a>(&'a mut self) -> Option<Self::Item<'a>>;
}

struct Windows<T>(Vec<T>);

impl<T> Lending for Windows<T> {
    type Item<'a> = &'a [T] where Self: 'a;
    fn next<'a>(&'a mut self) -> Option<Self::Item<'a>> {
        self.0.get(..1)
    }
}

fn nested() -> u8 {
    #[derive(Clone, Copy)]
    struct Local(u8);
    impl Local {
        const ONE: Self = Local(1);
        fn get(self) -> u8 {
            fn inner(x: u8) -> u8 {
                x
            }
            inner(self.0)
        }
    }
    macro_rules! twice {
        ($e:expr) => {
            $e + $e
        };
    }
    use std::ops::Add;
    static S: u8 = 2;
    const C: u8 = { 3 };
    twice!(Local::ONE.get()).add(S + C)
}

fn receivers() {
    struct R;
    impl R {
        fn a(self) {}
        fn b(mut self) {}
        fn c(&self) {}
        fn d(&mut self) {}
        fn e<'a>(&'a self) {}
        fn f<'a>(&'a mut self) {}
        fn g(self: Box<Self>) {}
        fn h(mut self: std::pin::Pin<&mut Self>) {}
        fn i(#[allow(unused)] self: &Self, #[allow(unused)] _x: u8) {}
    }
}
