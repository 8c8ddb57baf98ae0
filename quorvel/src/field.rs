//! Field values: what a span or an event records, and how collectors read it.
//!
//! A value is handed to a collector through a [`Visit`]or, which gets the value in its own
//! kind (an integer stays an integer, a string stays a string) where the value's type allows,
//! and as something to format otherwise.

use core::fmt;
use core::num::{self, Wrapping};

/// Receives field values from a [`Value`].
///
/// Only [`record_debug`](Visit::record_debug) must be written; the typed methods fall back to it.
pub trait Visit {
    /// Records a value that is known only by its debug formatting.
    fn record_debug(&mut self, field: &str, value: &dyn fmt::Debug);

    /// Records a signed integer.
    fn record_i64(&mut self, field: &str, value: i64) {
        self.record_debug(field, &value)
    }

    /// Records an unsigned integer.
    fn record_u64(&mut self, field: &str, value: u64) {
        self.record_debug(field, &value)
    }

    /// Records a 128-bit signed integer.
    fn record_i128(&mut self, field: &str, value: i128) {
        self.record_debug(field, &value)
    }

    /// Records a 128-bit unsigned integer.
    fn record_u128(&mut self, field: &str, value: u128) {
        self.record_debug(field, &value)
    }

    /// Records a floating-point number.
    fn record_f64(&mut self, field: &str, value: f64) {
        self.record_debug(field, &value)
    }

    /// Records a boolean.
    fn record_bool(&mut self, field: &str, value: bool) {
        self.record_debug(field, &value)
    }

    /// Records a string; the default shows it quoted, as debug formatting does.
    fn record_str(&mut self, field: &str, value: &str) {
        self.record_debug(field, &value)
    }

    /// Records a value given for display formatting (`%value`).
    fn record_display(&mut self, field: &str, value: &dyn fmt::Display) {
        self.record_debug(field, &DisplayAsDebug(value))
    }
}

struct DisplayAsDebug<'a>(&'a dyn fmt::Display);

impl fmt::Debug for DisplayAsDebug<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        fmt::Display::fmt(self.0, f)
    }
}

/// A value that a span or an event can record under a field name.
///
/// Implemented for the primitive types, `str`, `String`, the `NonZero*` types, `Wrapping`, and
/// references to any of them; anything else is recorded through [`debug()`] or [`display`].
pub trait Value {
    /// Hands the value to `visitor` under the name `field`.
    fn record(&self, field: &str, visitor: &mut dyn Visit);
}

impl<T: Value + ?Sized> Value for &T {
    fn record(&self, field: &str, visitor: &mut dyn Visit) {
        (**self).record(field, visitor)
    }
}

impl<T: Value + ?Sized> Value for &mut T {
    fn record(&self, field: &str, visitor: &mut dyn Visit) {
        (**self).record(field, visitor)
    }
}

macro_rules! value_as {
    ($method:ident as $wide:ty: $($ty:ty),*) => {$(
        impl Value for $ty {
            fn record(&self, field: &str, visitor: &mut dyn Visit) {
                visitor.$method(field, <$wide>::from(*self))
            }
        }
    )*};
}

value_as!(record_u64 as u64: u8, u16, u32, u64);
value_as!(record_i64 as i64: i8, i16, i32, i64);
value_as!(record_u128 as u128: u128);
value_as!(record_i128 as i128: i128);
value_as!(record_f64 as f64: f64);
value_as!(record_bool as bool: bool);

impl Value for usize {
    fn record(&self, field: &str, visitor: &mut dyn Visit) {
        // usize is at most 64 bits wide on every platform Rust supports.
        visitor.record_u64(field, *self as u64)
    }
}

impl Value for isize {
    fn record(&self, field: &str, visitor: &mut dyn Visit) {
        visitor.record_i64(field, *self as i64)
    }
}

impl Value for f32 {
    fn record(&self, field: &str, visitor: &mut dyn Visit) {
        // Widening to f64 would print 0.1f32 as 0.10000000149011612; keep its own text.
        visitor.record_debug(field, self)
    }
}

impl Value for char {
    fn record(&self, field: &str, visitor: &mut dyn Visit) {
        visitor.record_debug(field, self)
    }
}

impl Value for str {
    fn record(&self, field: &str, visitor: &mut dyn Visit) {
        visitor.record_str(field, self)
    }
}

impl Value for String {
    fn record(&self, field: &str, visitor: &mut dyn Visit) {
        visitor.record_str(field, self)
    }
}

macro_rules! value_nonzero {
    ($($ty:ident),*) => {$(
        impl Value for num::$ty {
            fn record(&self, field: &str, visitor: &mut dyn Visit) {
                self.get().record(field, visitor)
            }
        }
    )*};
}

value_nonzero!(
    NonZeroU8,
    NonZeroI8,
    NonZeroU16,
    NonZeroI16,
    NonZeroU32,
    NonZeroI32,
    NonZeroU64,
    NonZeroI64,
    NonZeroU128,
    NonZeroI128,
    NonZeroUsize,
    NonZeroIsize
);

/// `Wrapping` of a recordable value records that value; of anything else, its debug text.
impl<T: fmt::Debug> Value for Wrapping<T> {
    fn record(&self, field: &str, visitor: &mut dyn Visit) {
        visitor.record_debug(field, &self.0)
    }
}

/// A field declared without a value; [`Span::record`](crate::Span::record) may fill it in later.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub struct Empty;

impl Value for Empty {
    fn record(&self, _field: &str, _visitor: &mut dyn Visit) {}
}

/// A value recorded by its debug formatting; see [`debug()`].
#[derive(Clone, Copy)]
pub struct DebugValue<T>(T);

/// A value recorded by its display formatting; see [`display`].
#[derive(Clone, Copy)]
pub struct DisplayValue<T>(T);

/// Wraps `value` so that it is recorded by its `Debug` formatting (the `?` sigil).
// Always inlined: the code `#[instrument]` writes calls it for every parameter, in debug builds too.
#[inline(always)]
pub fn debug<T: fmt::Debug>(value: T) -> DebugValue<T> {
    DebugValue(value)
}

/// Wraps `value` so that it is recorded by its `Display` formatting (the `%` sigil).
#[inline(always)]
pub fn display<T: fmt::Display>(value: T) -> DisplayValue<T> {
    DisplayValue(value)
}

impl<T: fmt::Debug> Value for DebugValue<T> {
    fn record(&self, field: &str, visitor: &mut dyn Visit) {
        visitor.record_debug(field, &self.0)
    }
}

impl<T: fmt::Display> Value for DisplayValue<T> {
    fn record(&self, field: &str, visitor: &mut dyn Visit) {
        visitor.record_display(field, &self.0)
    }
}

impl<T: fmt::Debug> fmt::Debug for DebugValue<T> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        self.0.fmt(f)
    }
}

impl<T: fmt::Display> fmt::Debug for DisplayValue<T> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        self.0.fmt(f)
    }
}

impl<T: fmt::Display> fmt::Display for DisplayValue<T> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        self.0.fmt(f)
    }
}

/// The named values of one span or event, in the order they were written.
///
/// A field declared [`Empty`] is listed by [`names`](ValueSet::names) but hands no value to
/// a visitor.
#[derive(Clone, Copy)]
pub struct ValueSet<'a> {
    entries: &'a [(&'static str, &'a dyn Value)],
}

impl<'a> ValueSet<'a> {
    /// A set over `entries`, pairs of field name and value.
    pub fn new(entries: &'a [(&'static str, &'a dyn Value)]) -> Self {
        ValueSet { entries }
    }

    /// The declared field names, in order.
    pub fn names(&self) -> impl Iterator<Item = &'static str> + 'a {
        self.entries.iter().map(|(name, _)| unraw(name))
    }

    /// Hands every value to `visitor`, in order.
    pub fn record(&self, visitor: &mut dyn Visit) {
        for (name, value) in self.entries {
            value.record(unraw(name), visitor);
        }
    }

    /// Whether there are no fields at all.
    pub fn is_empty(&self) -> bool {
        self.entries.is_empty()
    }

    /// The number of declared fields.
    pub fn len(&self) -> usize {
        self.entries.len()
    }
}

// The macros name a field by its tokens' text; a raw identifier (`r#type`) names `type`.
fn unraw(name: &'static str) -> &'static str {
    name.strip_prefix("r#").unwrap_or(name)
}

impl fmt::Debug for ValueSet<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        let mut text = String::new();
        self.record(&mut FieldWriter::new(&mut text));
        f.write_str(&text)
    }
}

/// Named values, as a collector receives them in a [`ValueSet`].
#[doc(hidden)]
pub type Pairs<'a> = [(&'static str, &'a dyn Value)];

/// The values the macros pass for a span or an event: a tuple of references to the values, their
/// names passed beside it (what checks cheapest: each number of fields is a type of its own, so
/// the compiler finds its impl at once), or an array of (name, value) pairs.
#[doc(hidden)]
#[diagnostic::on_unimplemented(
    message = "a span or an event takes at most 64 fields",
    label = "too many fields"
)]
pub trait Fields {
    /// Calls `f` with the values as (name, value) pairs; `names` names a tuple's values in order.
    fn with_pairs(&self, names: &[&'static str], f: &mut dyn FnMut(&Pairs<'_>));
    /// The same, the names given as one string: `"a,b"`.
    fn with_joined(&self, names: &'static str, f: &mut dyn FnMut(&Pairs<'_>));
}

impl<'a, const N: usize> Fields for &'a [(&'static str, &'a dyn Value); N] {
    #[inline]
    fn with_pairs(&self, _names: &[&'static str], f: &mut dyn FnMut(&Pairs<'_>)) {
        f(&self[..])
    }
    #[inline]
    fn with_joined(&self, _names: &'static str, f: &mut dyn FnMut(&Pairs<'_>)) {
        f(&self[..])
    }
}

// One impl per number of fields, 0 to 64.
macro_rules! fields_tuples {
    (@impl $($index:tt $ty:ident)*) => {
        impl<$($ty: Value),*> Fields for ($(&$ty,)*) {
            #[inline]
            fn with_pairs(&self, names: &[&'static str], f: &mut dyn FnMut(&Pairs<'_>)) {
                #[allow(unused_variables)]
                let names: &[&'static str; 0 $(+ { let _ = $index; 1 })*] =
                    names.try_into().expect("one name per value");
                f(&[$((names[$index], self.$index as &dyn Value)),*])
            }
            #[inline]
            fn with_joined(&self, names: &'static str, f: &mut dyn FnMut(&Pairs<'_>)) {
                #[allow(unused_mut, unused_variables)]
                let mut names = names.split(',');
                f(&[$((names.next().unwrap_or(""), self.$index as &dyn Value)),*])
            }
        }
    };
    ([$($done:tt)*] $index:tt $ty:ident $($rest:tt)*) => {
        fields_tuples!(@impl $($done)*);
        fields_tuples!([$($done)* $index $ty] $($rest)*);
    };
    ([$($done:tt)*]) => {
        fields_tuples!(@impl $($done)*);
    };
}

fields_tuples!([]
    0 V0 1 V1 2 V2 3 V3 4 V4 5 V5 6 V6 7 V7 8 V8 9 V9 10 V10 11 V11 12 V12 13 V13 14 V14 15 V15
    16 V16 17 V17 18 V18 19 V19 20 V20 21 V21 22 V22 23 V23 24 V24 25 V25 26 V26 27 V27 28 V28
    29 V29 30 V30 31 V31 32 V32 33 V33 34 V34 35 V35 36 V36 37 V37 38 V38 39 V39 40 V40 41 V41
    42 V42 43 V43 44 V44 45 V45 46 V46 47 V47 48 V48 49 V49 50 V50 51 V51 52 V52 53 V53 54 V54
    55 V55 56 V56 57 V57 58 V58 59 V59 60 V60 61 V61 62 V62 63 V63
);

/// A [`Visit`]or that writes fields as `name=value`, separated by `", "`.
///
/// Strings recorded by value come out quoted, display values plain, debug values as debug
/// formatting writes them. Collectors that show fields as text share this one format.
pub struct FieldWriter<'a> {
    out: &'a mut String,
    separator: &'static str,
}

impl<'a> FieldWriter<'a> {
    /// A writer that appends to `out`, putting `", "` before a field when `out` is not empty.
    pub fn new(out: &'a mut String) -> Self {
        FieldWriter {
            out,
            separator: ", ",
        }
    }

    /// The same, with another separator between fields.
    pub fn with_separator(out: &'a mut String, separator: &'static str) -> Self {
        FieldWriter { out, separator }
    }
}

impl Visit for FieldWriter<'_> {
    fn record_debug(&mut self, field: &str, value: &dyn fmt::Debug) {
        use fmt::Write;
        if !self.out.is_empty() {
            self.out.push_str(self.separator);
        }
        // Writing into a String cannot fail.
        let _ = write!(self.out, "{field}={value:?}");
    }
}

#[cfg(test)]
mod tests {
    use super::*;
    use core::num::{NonZeroI8, NonZeroU64, NonZeroUsize};

    fn text(value: &dyn Value) -> String {
        let mut out = String::new();
        value.record("f", &mut FieldWriter::new(&mut out));
        out
    }

    #[derive(Debug)]
    #[allow(dead_code)] // read through Debug only
    struct Point {
        x: i32,
    }

    #[test]
    fn each_kind_of_value_has_its_text() {
        let s = String::from("owned");
        let cases: [(&dyn Value, &str); 17] = [
            (&true, "f=true"),
            (&7u8, "f=7"),
            (&-7i64, "f=-7"),
            (&u128::MAX, "f=340282366920938463463374607431768211455"),
            (&i128::MIN, "f=-170141183460469231731687303715884105728"),
            (&usize::MAX, "f=18446744073709551615"),
            (&1.5f64, "f=1.5"),
            (&0.1f32, "f=0.1"),
            (&"hi \"x\"", r#"f="hi \"x\"""#),
            (&s, r#"f="owned""#),
            (&&&s, r#"f="owned""#),
            (&NonZeroU64::new(9).unwrap(), "f=9"),
            (&NonZeroI8::new(-3).unwrap(), "f=-3"),
            (&Wrapping(250u8), "f=250"),
            (&Wrapping(vec![1, 2]), "f=[1, 2]"),
            (&debug(Point { x: 1 }), "f=Point { x: 1 }"),
            (&display("plain"), "f=plain"),
        ];
        for (value, expected) in cases {
            assert_eq!(text(value), expected);
        }
        assert_eq!(text(&NonZeroUsize::new(1).unwrap()), "f=1");
        assert_eq!(text(&Empty), "", "an empty field has no value to show");
    }

    #[test]
    fn joined_names_name_a_tuple_in_order() {
        let names = |fields: &dyn Fields, joined: &'static str| {
            let mut seen = Vec::new();
            fields.with_joined(joined, &mut |pairs| {
                seen = pairs
                    .iter()
                    .map(|(n, v)| format!("{n}:{}", text(*v)))
                    .collect();
            });
            seen
        };
        assert_eq!(names(&(&1u8, &"x"), "a,b"), ["a:f=1", r#"b:f="x""#]);
        assert_eq!(names(&(&true,), "only"), ["only:f=true"]);
        assert!(names(&(), "").is_empty());
    }

    /// A visitor that notes which method it was given, to show values keep their kind.
    #[derive(Default)]
    struct Kinds(Vec<&'static str>);

    impl Visit for Kinds {
        fn record_debug(&mut self, _: &str, _: &dyn fmt::Debug) {
            self.0.push("debug")
        }
        fn record_i64(&mut self, _: &str, _: i64) {
            self.0.push("i64")
        }
        fn record_u64(&mut self, _: &str, _: u64) {
            self.0.push("u64")
        }
        fn record_bool(&mut self, _: &str, _: bool) {
            self.0.push("bool")
        }
        fn record_str(&mut self, _: &str, _: &str) {
            self.0.push("str")
        }
        fn record_display(&mut self, _: &str, _: &dyn fmt::Display) {
            self.0.push("display")
        }
    }

    #[test]
    fn values_reach_the_visitor_in_their_own_kind() {
        let mut kinds = Kinds::default();
        let values: [&dyn Value; 7] = [
            &1u16,
            &-1i32,
            &false,
            &"s",
            &String::new(),
            &display(3),
            &debug(3),
        ];
        for value in values {
            value.record("f", &mut kinds);
        }
        assert_eq!(
            kinds.0,
            ["u64", "i64", "bool", "str", "str", "display", "debug"]
        );
    }

    #[test]
    fn a_value_set_keeps_order_and_lists_empty_fields_by_name() {
        let entries: [(&'static str, &dyn Value); 3] = [("a", &1u8), ("gap", &Empty), ("b", &"x")];
        let set = ValueSet::new(&entries);
        assert_eq!(set.names().collect::<Vec<_>>(), ["a", "gap", "b"]);
        assert_eq!(format!("{set:?}"), r#"a=1, b="x""#);
    }
}
