// Probe programs, included twice by valid_code.rs (and by the edition-2024 crate): `instrument`
// is the real attribute in one module and one that does nothing in the other. Each probe is a
// small module; `results` runs them all.

#[allow(unused_imports)]
use std::future::Future;
#[allow(unused_imports)]
use std::pin::Pin;

/// Polls a future that is ready without waiting.
pub fn ready<F: Future>(future: F) -> F::Output {
    let mut future = std::pin::pin!(future);
    let mut cx = std::task::Context::from_waker(std::task::Waker::noop());
    match future.as_mut().poll(&mut cx) {
        std::task::Poll::Ready(out) => out,
        std::task::Poll::Pending => panic!("the probe's future is not ready"),
    }
}

/// `macro_rules` fragments keep their grouping: `x * $e` with `$e` = `1 + 2` is `x * 3`.
pub mod fragments {
    use super::instrument;
    use std::future::Future;
    use std::pin::Pin;

    macro_rules! times {
        ($name:ident, $e:expr) => {
            #[instrument]
            pub fn $name(x: u32) -> u32 {
                #![allow(unused_mut)]
                x * $e
            }
        };
    }
    times!(inner_attr, 1 + 2);

    macro_rules! times_async {
        ($name:ident, $e:expr) => {
            #[instrument]
            pub async fn $name(x: u32) -> u32 {
                #![allow(unused_mut)]
                x * $e
            }
        };
    }
    times_async!(inner_attr_async, 1 + 2);

    macro_rules! times_ret {
        ($name:ident, $e:expr) => {
            #[instrument(ret, fields(v = $e * 2))]
            pub fn $name(x: u32) -> u32 {
                #![allow(unused_mut)]
                x * $e
            }
        };
    }
    times_ret!(in_field, 1 + 2);

    macro_rules! pinned {
        ($name:ident, $e:expr) => {
            #[instrument]
            pub fn $name(x: u32) -> Pin<Box<dyn Future<Output = u32>>> {
                let y = x * $e;
                Box::pin(async move { y })
            }
        };
    }
    pinned!(before_future, 1 + 2);

    pub trait Len {
        fn size(&self) -> usize;
    }
    #[derive(Debug)]
    pub struct Word(pub &'static str);
    impl Len for Word {
        fn size(&self) -> usize {
            self.0.len()
        }
    }

    macro_rules! dyn_types {
        ($boxed:ident, $local:ident, $t:ty) => {
            #[instrument]
            pub fn $boxed(s: &'static Word) -> Box<&'static $t> {
                Box::new(s)
            }

            #[instrument]
            pub fn $local(s: &'static Word) -> usize {
                #![allow(unused_mut)]
                let b: &$t = s;
                b.size()
            }
        };
    }
    dyn_types!(boxed_dyn, local_dyn, dyn Len + Sync);

    // An inner attribute that is not a lint moves out of the body, which is then printed
    // again: the fragments in it still bind as written.
    macro_rules! printed {
        ($name:ident, $e:expr, $t:ty) => {
            #[instrument(ret)]
            pub fn $name(x: u32, w: &'static Word) -> u32 {
                #![cfg_attr(all(), allow(unused_mut))]
                let y: u32 = $e;
                let b: &$t = w;
                x * $e + y + b.size() as u32
            }
        };
    }
    printed!(printed_body, 1 + 2, dyn Len + Sync);

    pub fn run() -> String {
        format!(
            "{} {} {} {} {} {} {}",
            inner_attr(5),
            super::ready(inner_attr_async(5)),
            in_field(5),
            super::ready(before_future(5)),
            boxed_dyn(&Word("abcd")).size(),
            local_dyn(&Word("abc")),
            printed_body(5, &Word("ab")),
        )
    }
}

/// A future handed over in a fragment is still the future the span goes into.
pub mod fragment_futures {
    use super::instrument;
    use std::future::Future;
    use std::pin::Pin;

    macro_rules! boxed {
        ($name:ident, $x:ident, $f:expr) => {
            #[instrument(ret)]
            pub fn $name($x: u32) -> Pin<Box<dyn Future<Output = u32>>> {
                Box::pin($f)
            }
        };
    }
    boxed!(boxed_fragment, x, async move {
        quorvel::info!(inside = true);
        x + 1
    });

    pub fn run() -> String {
        format!("{}", super::ready(boxed_fragment(6)))
    }
}

/// A function of the user's that is called `pin` on a type whose name ends in `Box` is the
/// user's function, and runs.
pub mod own_pin {
    use super::instrument;
    use std::future::Future;
    use std::pin::Pin;
    use std::sync::atomic::{AtomicU32, Ordering};

    static PINNED: AtomicU32 = AtomicU32::new(0);

    pub struct CountingBox;
    impl CountingBox {
        pub fn pin(f: impl Future<Output = u32> + 'static) -> Pin<Box<dyn Future<Output = u32>>> {
            PINNED.fetch_add(1, Ordering::SeqCst);
            Box::pin(f)
        }
    }

    #[instrument]
    pub fn counted(n: u32) -> Pin<Box<dyn Future<Output = u32>>> {
        CountingBox::pin(async move { n })
    }

    pub fn run() -> String {
        let out = super::ready(counted(4));
        format!("{out} {}", PINNED.load(Ordering::SeqCst))
    }
}

/// The temporaries of the body's last expression drop when the edition of the body says (in
/// 2024 before the body's locals, in 2021 after them), and inside the span.
pub mod tail_drops {
    use super::instrument;
    use std::cell::RefCell;

    thread_local! {
        static LOG: RefCell<Vec<&'static str>> = const { RefCell::new(Vec::new()) };
    }

    pub struct Loud(pub &'static str);
    impl Drop for Loud {
        fn drop(&mut self) {
            quorvel::info!(dropped = self.0);
            LOG.with(|log| log.borrow_mut().push(self.0));
        }
    }
    impl Loud {
        pub fn get(&self) -> u8 {
            1
        }
    }

    #[instrument]
    pub fn order() -> u8 {
        let _local = Loud("local");
        Loud("temporary").get()
    }

    #[instrument(ret)]
    pub fn order_ret() -> u8 {
        let _local = Loud("local");
        Loud("temporary").get()
    }

    #[instrument]
    pub async fn order_async() -> u8 {
        let _local = Loud("local");
        Loud("temporary").get()
    }

    pub fn run() -> String {
        let n = order() + order_ret() + super::ready(order_async());
        let log = LOG.with(|log| log.borrow_mut().split_off(0));
        format!("{n} {}", log.join(","))
    }
}

/// A body that moves a parameter before it builds its future, and futures that must stay
/// `Send` or `'static`: the span reads the fields first and only the span goes into the future.
pub mod moved_params {
    use super::instrument;
    use std::future::Future;
    use std::pin::Pin;
    use std::rc::Rc;

    #[instrument]
    pub fn moved(a: String) -> impl Future<Output = usize> {
        let o = a;
        async move { o.len() }
    }

    #[derive(Debug)]
    pub struct Service(pub u8);
    impl Service {
        #[instrument(ret)]
        pub fn call(&mut self, req: u8) -> Pin<Box<dyn Future<Output = u8> + Send + 'static>> {
            self.0 += 1;
            let base = self.0;
            Box::pin(async move { base + req })
        }
    }

    #[instrument]
    pub fn shared(rc: Rc<u8>) -> impl Future<Output = u8> + Send {
        let v = *rc;
        async move { v }
    }

    fn send_static<F: Future + Send + 'static>(f: F) -> F {
        f
    }

    pub fn run() -> String {
        let mut service = Service(1);
        let call = send_static(service.call(3));
        let shared = send_static(shared(Rc::new(4)));
        format!(
            "{} {} {} {}",
            super::ready(moved("abc".to_string())),
            super::ready(call),
            super::ready(shared),
            service.0
        )
    }
}

/// Getters with `ret` and `err` that hand out a borrow of a parameter.
pub mod borrowed_returns {
    use super::instrument;

    #[derive(Debug)]
    pub struct Cell {
        pub v: u8,
    }
    impl Cell {
        #[instrument(skip(self), ret)]
        pub fn get_mut(&mut self) -> &mut u8 {
            &mut self.v
        }

        #[instrument(err)]
        pub fn try_mut(&mut self, ok: bool) -> Result<&mut u8, String> {
            if ok {
                Ok(&mut self.v)
            } else {
                Err("no".to_string())
            }
        }

        #[instrument(ret, err)]
        pub fn both(&mut self) -> Result<&mut u8, String> {
            Ok(&mut self.v)
        }
    }

    #[instrument(ret)]
    pub fn first(v: &mut Vec<u8>) -> &u8 {
        v.push(9);
        &v[0]
    }

    // Without `ret` and `err` no closure stands between the body and the caller.
    #[instrument]
    #[track_caller]
    pub fn caller_line() -> u32 {
        std::panic::Location::caller().line()
    }

    pub fn run() -> String {
        let line = caller_line();
        assert_eq!(line, line!() - 1);
        let mut c = Cell { v: 1 };
        *c.get_mut() += 1;
        *c.try_mut(true).unwrap() += 1;
        let no = c.try_mut(false).is_err();
        *c.both().unwrap() += 1;
        let mut v = vec![5];
        let f = *first(&mut v);
        format!("{} {no} {f} {}", c.v, v.len())
    }
}

/// Under `no_implicit_prelude` every name the expansion writes still resolves.
#[no_implicit_prelude]
pub mod without_prelude {
    #[::quorvel::instrument(ret, err)]
    pub fn half(n: u32) -> ::core::result::Result<u32, &'static str> {
        if n.is_multiple_of(2) {
            ::core::result::Result::Ok(n / 2)
        } else {
            ::core::result::Result::Err("odd")
        }
    }

    #[::quorvel::instrument(err(Debug), level = "debug")]
    pub async fn half_async(n: u32) -> ::core::result::Result<u32, &'static str> {
        half(n)
    }

    #[::quorvel::instrument(ret, fields(twice = n * 2), skip(m))]
    pub fn plain(n: u32, m: u32) -> u32 {
        n + m
    }

    #[derive(::core::fmt::Debug)]
    pub struct Svc;
    impl Svc {
        #[::quorvel::instrument(ret)]
        pub fn boxed(
            &self,
            n: u32,
        ) -> ::std::pin::Pin<::std::boxed::Box<dyn ::core::future::Future<Output = u32>>> {
            ::std::boxed::Box::pin(async move { n })
        }
    }

    pub fn run() -> ::std::string::String {
        ::std::format!(
            "{:?} {:?} {:?} {} {}",
            half(4),
            half(3),
            super::ready(half_async(8)),
            plain(1, 2),
            super::ready(Svc.boxed(5))
        )
    }
}

/// Parameters removed (or changed) by `cfg` are not recorded, never an error.
pub mod cfg_params {
    use super::instrument;

    #[instrument(ret)]
    pub fn pick(#[cfg(any())] gone: u8, kept: u8, #[cfg(all())] here: u8) -> u8 {
        kept + here
    }

    #[instrument(skip(gone), fields(k = kept))]
    pub fn skipped(#[cfg(any())] gone: u8, kept: u8) -> u8 {
        kept
    }

    #[instrument]
    pub async fn later(#[cfg_attr(all(), allow(unused_mut))] mut kept: u8) -> u8 {
        kept += 1;
        kept
    }

    pub fn run() -> String {
        format!("{} {} {}", pick(1, 2), skipped(3), super::ready(later(4)))
    }
}

/// A return type written by a macro may be an `impl Trait`.
pub mod macro_return_types {
    use super::instrument;

    macro_rules! iter_of {
        ($t:ty) => { impl Iterator<Item = $t> };
    }
    macro_rules! plain {
        ($t:ty) => { $t };
    }

    #[instrument]
    pub fn upto(n: u8) -> iter_of!(u8) {
        0..n
    }

    #[instrument(ret)]
    pub fn both(n: u8) -> (iter_of!(u8), plain!(u8)) {
        (0..n, n)
    }

    pub fn run() -> String {
        let (it, n) = both(3);
        format!("{} {} {n}", upto(4).sum::<u8>(), it.count())
    }
}

/// A user's `forbid` never clashes with the expansion: it writes no lint levels of its own
/// (the clippy stage checks this module too).
#[forbid(unreachable_code, unknown_lints, unused_braces, clippy::all, clippy::pedantic)]
pub mod forbidden {
    use super::instrument;
    use std::future::Future;
    use std::pin::Pin;

    #[instrument]
    pub fn plain(n: u8) -> u8 {
        #![forbid(unreachable_code)]
        n + 1
    }

    #[instrument(ret)]
    pub fn ret(n: u8) -> u8 {
        #![forbid(unknown_lints, unreachable_code)]
        n + 1
    }

    #[instrument(err)]
    pub fn unit_err(n: u8) -> Result<(), String> {
        if n > 0 {
            Ok(())
        } else {
            Err("zero".to_string())
        }
    }

    #[instrument(ret, err)]
    pub fn both(n: u8) -> Result<(), String> {
        unit_err(n)
    }

    #[instrument(ret, err)]
    pub async fn both_async(n: u8) -> Result<(), String> {
        std::future::ready(unit_err(n)).await
    }

    #[instrument(ret, err)]
    pub fn boxed(n: u8) -> Pin<Box<dyn Future<Output = Result<(), String>>>> {
        Box::pin(async move { unit_err(n) })
    }

    #[instrument(skip(x), fields(y = 1))]
    pub fn skipped(x: u8) -> u8 {
        x
    }

    pub fn run() -> String {
        format!(
            "{} {} {:?} {:?} {:?} {:?} {}",
            plain(1),
            ret(2),
            unit_err(0),
            both(1),
            super::ready(both_async(1)),
            super::ready(boxed(0)),
            skipped(3)
        )
    }
}

pub fn results() -> Vec<(&'static str, String)> {
    vec![
        ("forbidden", forbidden::run()),
        ("macro_return_types", macro_return_types::run()),
        ("cfg_params", cfg_params::run()),
        ("borrowed_returns", borrowed_returns::run()),
        ("without_prelude", without_prelude::run()),
        ("moved_params", moved_params::run()),
        ("tail_drops", tail_drops::run()),
        ("fragments", fragments::run()),
        ("fragment_futures", fragment_futures::run()),
        ("own_pin", own_pin::run()),
    ]
}

#[allow(dead_code)]
/// What plain Rust computes, for the probes whose result is plain to see.
pub const EXPECTED: &[(&str, &str)] = &[
    ("fragments", "15 15 15 15 4 3 20"),
    ("fragment_futures", "7"),
    ("own_pin", "4 1"),
    ("moved_params", "3 5 4 2"),
    ("borrowed_returns", "4 true 5 2"),
    ("cfg_params", "3 3 5"),
    ("macro_return_types", "6 3 3"),
    ("forbidden", "2 3 Err(\"zero\") Ok(()) Ok(()) Err(\"zero\") 3"),
    ("without_prelude", "Ok(2) Err(\"odd\") Ok(4) 3 5"),
];
