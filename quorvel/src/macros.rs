//! The macros that make spans and events.
//!
//! Field lists, shared by `span!` and `event!`, accept, separated by commas with an optional
//! trailing comma:
//!
//! | form | records |
//! |---|---|
//! | `a = expr` | `expr` by value (it must implement [`Value`](crate::field::Value)) |
//! | `a = ?expr` / `a = %expr` | `expr` by its `Debug` / `Display` formatting |
//! | `a` / `?a` / `%a` | the variable `a`, by value / `Debug` / `Display` |
//! | `a.b.c = expr` | a dotted name; names may be keywords (`self`, `type`, `return`) |
//! | `{ NAME } = expr` | a name computed by an expression of type `&'static str` |
//! | `a = quorvel::field::Empty` | a field declared without a value, for [`Span::record`](crate::Span::record) |
//!
//! `event!` also takes a format string and its arguments after the fields, recorded as the
//! field `message`.

/// Makes a [`Span`](crate::Span) at a level, with a name and fields.
///
/// `span!(target: "db", parent: None, Level::DEBUG, "load", id = 3, ?query)`; `target:` (default:
/// the module path) and `parent:` (default: the current span) are optional. `parent:` takes
/// `None`, a span, a reference to one, an [`Id`](crate::Id) or an `Option<Id>`.
/// The name is a string literal or any expression of type `&'static str`. Field values are only
/// computed when a collector wants the span.
#[macro_export]
macro_rules! span {
    (target: $target:expr, parent: $parent:expr, $level:expr, $name:expr $(, $($fields:tt)*)?) => {
        $crate::__span!(new_span_in($crate::span::AsId::as_id(&$parent)) $target, $level, $name, $($($fields)*)?)
    };
    (target: $target:expr, $level:expr, $name:expr $(, $($fields:tt)*)?) => {
        $crate::__span!(new_span() $target, $level, $name, $($($fields)*)?)
    };
    (parent: $parent:expr, $level:expr, $name:expr $(, $($fields:tt)*)?) => {
        $crate::__span!(new_span_in($crate::span::AsId::as_id(&$parent)) module_path!(), $level, $name, $($($fields)*)?)
    };
    ($level:expr, $name:expr $(, $($fields:tt)*)?) => {
        $crate::__span!(new_span() module_path!(), $level, $name, $($($fields)*)?)
    };
}

// One call site: its constants (as arguments, or as a struct literal where two calls need them),
// and its values.
// Values that only read places (a variable, `::quorvel::field::debug(&a)`, `field::Empty`, as
// `#[instrument]` writes them for parameters) are passed at once, with no branch for the compiler
// to check: making them has no effect to skip. Other values are computed behind the test. So is
// `::quorvel::__private::debug(..)` (or `display`), which only `#[instrument]` writes, around a
// check that reads a place: its arguments are passed on as they came, so that the check's
// errors keep the place the macro gave them.
#[doc(hidden)]
#[macro_export]
macro_rules! __span {
    (new_span() $target:expr, $level:expr, $name:expr,
     $( $($field:ident).+ = $($place:ident)? $(:: quorvel :: field :: $wrap:ident $((& $wrapped:ident))?)?
        $(:: quorvel :: __private :: $checked:ident $check:tt)? ),* $(,)?) => {
        $crate::__private::make_span(
            $name,
            $target,
            $level,
            module_path!(),
            file!(),
            line!(),
            concat!($(stringify!($($field).+), ",",)*),
            ($(&$($place)? $($crate::field::$wrap $((&$wrapped))?)? $($crate::field::$checked $check)?,)*),
        )
    };
    ($make:ident($($parent:expr)?) $target:expr, $level:expr, $name:expr, $($fields:tt)*) => {{
        let site = &$crate::__private::CallSite {
            name: $name,
            target: $target,
            level: $level,
            module_path: module_path!(),
            file: file!(),
            line: line!(),
        };
        if $crate::__private::span_wanted(site) {
            $crate::__values!($make(site $(, $parent)?) $($fields)*)
        } else {
            $crate::__private::NO_SPAN
        }
    }};
}

/// Emits an event at a level, with fields and an optional message.
///
/// `event!(target: "db", Level::ERROR, error = %e)`, `event!(Level::INFO, n = 3, "done in {}ms", t)`;
/// `target:` and `parent:` are optional as for [`span!`]. The event belongs to the current span
/// unless `parent:` says otherwise.
#[macro_export]
macro_rules! event {
    (target: $target:expr, parent: $parent:expr, $level:expr $(, $($fields:tt)*)?) => {
        $crate::__event!(event_in($crate::span::AsId::as_id(&$parent)) $target, $level, $($($fields)*)?)
    };
    (target: $target:expr, $level:expr $(, $($fields:tt)*)?) => {
        $crate::__event!(event() $target, $level, $($($fields)*)?)
    };
    (parent: $parent:expr, $level:expr $(, $($fields:tt)*)?) => {
        $crate::__event!(event_in($crate::span::AsId::as_id(&$parent)) module_path!(), $level, $($($fields)*)?)
    };
    ($level:expr $(, $($fields:tt)*)?) => {
        $crate::__event!(event() module_path!(), $level, $($($fields)*)?)
    };
}

#[doc(hidden)]
#[macro_export]
macro_rules! __event {
    // What `#[instrument]` writes for `ret` and `err`: see `__span!`.
    (event() $target:expr, $level:expr, $($field:ident).+ = :: quorvel :: __private :: $checked:ident $check:tt $(,)?) => {
        $crate::__private::emit_event(
            concat!("event ", file!(), ":", line!()),
            $target,
            $level,
            module_path!(),
            file!(),
            line!(),
            stringify!($($field).+),
            (&$crate::field::$checked $check,),
        )
    };
    (event() $target:expr, $level:expr, $($field:ident).+ = ? $place:ident $(,)?) => {
        $crate::__private::emit_event(
            concat!("event ", file!(), ":", line!()),
            $target,
            $level,
            module_path!(),
            file!(),
            line!(),
            stringify!($($field).+),
            (&$crate::field::debug(&$place),),
        )
    };
    (event() $target:expr, $level:expr, $($field:ident).+ = % $place:ident $(,)?) => {
        $crate::__private::emit_event(
            concat!("event ", file!(), ":", line!()),
            $target,
            $level,
            module_path!(),
            file!(),
            line!(),
            stringify!($($field).+),
            (&$crate::field::display(&$place),),
        )
    };
    ($emit:ident($($parent:expr)?) $target:expr, $level:expr, $($fields:tt)*) => {{
        let site = &$crate::__private::CallSite {
            name: concat!("event ", file!(), ":", line!()),
            target: $target,
            level: $level,
            module_path: module_path!(),
            file: file!(),
            line: line!(),
        };
        if $crate::__private::event_wanted(site) {
            $crate::__values!($emit(site $(, $parent)?) $($fields)*);
        }
    }};
}

// The call that makes a span or an event once it is wanted, with the values of a field list: the
// names and a tuple of references where every field is `name = value` or the list is one field
// with a sigil; otherwise an array of (name, &dyn Value) made field by field (shorthands, sigils
// in a longer list, a message).
#[doc(hidden)]
#[macro_export]
macro_rules! __values {
    ($make:ident($($arg:expr),*) $( $({ $braced:expr })? $($($name:ident).+)? = $value:expr ),* $(,)?) => {
        $crate::__private::$make($($arg,)* &[$($($braced)? $(stringify!($($name).+))?),*], ($(&$value,)*))
    };
    ($make:ident($($arg:expr),*) $({ $braced:expr })? $($($name:ident).+)? = ? $value:expr $(,)?) => {
        $crate::__private::$make($($arg,)* &[$($braced)? $(stringify!($($name).+))?], (&$crate::field::debug(&$value),))
    };
    ($make:ident($($arg:expr),*) $({ $braced:expr })? $($($name:ident).+)? = % $value:expr $(,)?) => {
        $crate::__private::$make($($arg,)* &[$($braced)? $(stringify!($($name).+))?], (&$crate::field::display(&$value),))
    };
    ($make:ident($($arg:expr),*) $($fields:tt)*) => {
        $crate::__private::$make($($arg,)* &[], &$crate::__fields!(@ [] $($fields)*))
    };
}

// Turns a field list into an array of (name, &dyn Value), one field at a time.
#[doc(hidden)]
#[macro_export]
macro_rules! __fields {
    (@ [$($done:tt)*]) => { [$($done)*] };

    // `{ NAME } = value`
    (@ [$($done:tt)*] { $name:expr } = ? $value:expr $(, $($rest:tt)*)?) => {
        $crate::__fields!(@ [$($done)* ($name, &$crate::field::debug(&$value) as &dyn $crate::field::Value),] $($($rest)*)?)
    };
    (@ [$($done:tt)*] { $name:expr } = % $value:expr $(, $($rest:tt)*)?) => {
        $crate::__fields!(@ [$($done)* ($name, &$crate::field::display(&$value) as &dyn $crate::field::Value),] $($($rest)*)?)
    };
    (@ [$($done:tt)*] { $name:expr } = $value:expr $(, $($rest:tt)*)?) => {
        $crate::__fields!(@ [$($done)* ($name, &$value as &dyn $crate::field::Value),] $($($rest)*)?)
    };
    (@ [$($done:tt)*] ? { $name:expr } $(, $($rest:tt)*)?) => {
        $crate::__fields!(@ [$($done)* ($name, &$crate::field::debug(&$name) as &dyn $crate::field::Value),] $($($rest)*)?)
    };
    (@ [$($done:tt)*] % { $name:expr } $(, $($rest:tt)*)?) => {
        $crate::__fields!(@ [$($done)* ($name, &$crate::field::display(&$name) as &dyn $crate::field::Value),] $($($rest)*)?)
    };

    // `a.b.c = value`
    (@ [$($done:tt)*] $first:ident $(. $more:ident)* = ? $value:expr $(, $($rest:tt)*)?) => {
        $crate::__fields!(@ [$($done)* ($crate::__field_name!($first $(. $more)*), &$crate::field::debug(&$value) as &dyn $crate::field::Value),] $($($rest)*)?)
    };
    (@ [$($done:tt)*] $first:ident $(. $more:ident)* = % $value:expr $(, $($rest:tt)*)?) => {
        $crate::__fields!(@ [$($done)* ($crate::__field_name!($first $(. $more)*), &$crate::field::display(&$value) as &dyn $crate::field::Value),] $($($rest)*)?)
    };
    (@ [$($done:tt)*] $first:ident $(. $more:ident)* = $value:expr $(, $($rest:tt)*)?) => {
        $crate::__fields!(@ [$($done)* ($crate::__field_name!($first $(. $more)*), &$value as &dyn $crate::field::Value),] $($($rest)*)?)
    };

    // `?a.b`, `%a`, `a`: the field is named after the place it reads.
    (@ [$($done:tt)*] ? $first:ident $(. $more:ident)* $(, $($rest:tt)*)?) => {
        $crate::__fields!(@ [$($done)* ($crate::__field_name!($first $(. $more)*), &$crate::field::debug(&$first $(. $more)*) as &dyn $crate::field::Value),] $($($rest)*)?)
    };
    (@ [$($done:tt)*] % $first:ident $(. $more:ident)* $(, $($rest:tt)*)?) => {
        $crate::__fields!(@ [$($done)* ($crate::__field_name!($first $(. $more)*), &$crate::field::display(&$first $(. $more)*) as &dyn $crate::field::Value),] $($($rest)*)?)
    };
    (@ [$($done:tt)*] $first:ident $(. $more:ident)* $(, $($rest:tt)*)?) => {
        $crate::__fields!(@ [$($done)* ($crate::__field_name!($first $(. $more)*), &$first $(. $more)* as &dyn $crate::field::Value),] $($($rest)*)?)
    };

    // A message: a format string and its arguments, after all the fields.
    (@ [$($done:tt)*] $format:literal $($args:tt)*) => {
        [$($done)* ("message", &$crate::field::display(format_args!($format $($args)*)) as &dyn $crate::field::Value),]
    };
}

#[doc(hidden)]
#[macro_export]
macro_rules! __field_name {
    ($first:ident $(. $more:ident)*) => {
        $crate::__private::field_name(concat!(stringify!($first) $(, ".", stringify!($more))*))
    };
}

/// Whether a span or event at this level could be recorded: it passes the global filter of
/// [`collect::set_max_level`](crate::collect::set_max_level) and the default collector's level
/// hint. False when there is no collector.
#[macro_export]
macro_rules! level_enabled {
    ($level:expr $(,)?) => {
        $crate::__private::level_enabled($level)
    };
}

/// `if_log_enabled!(LEVEL, { a } else { b })` chooses `a` when a log bridge would take records at
/// `LEVEL`. This runtime has no log bridge, so it is always `b`.
#[macro_export]
macro_rules! if_log_enabled {
    ($level:expr, { $($if_log:tt)* } else { $($otherwise:tt)* } $(,)?) => {
        { $($otherwise)* }
    };
    ({ $($if_log:tt)* } else { $($otherwise:tt)* } $(,)?) => {
        { $($otherwise)* }
    };
}

#[doc(hidden)]
#[macro_export]
macro_rules! __level_event {
    ($level:expr, target: $target:expr, parent: $parent:expr $(, $($rest:tt)*)?) => {
        $crate::__event!(event_in($crate::span::AsId::as_id(&$parent)) $target, $level, $($($rest)*)?)
    };
    ($level:expr, target: $target:expr $(, $($rest:tt)*)?) => {
        $crate::__event!(event() $target, $level, $($($rest)*)?)
    };
    ($level:expr, parent: $parent:expr $(, $($rest:tt)*)?) => {
        $crate::__event!(event_in($crate::span::AsId::as_id(&$parent)) module_path!(), $level, $($($rest)*)?)
    };
    ($level:expr, $($rest:tt)*) => {
        $crate::__event!(event() module_path!(), $level, $($rest)*)
    };
}

/// `event!` at [`Level::TRACE`](crate::Level::TRACE): `trace!(n = 1, "message")`.
#[macro_export]
macro_rules! trace {
    ($($args:tt)*) => { $crate::__level_event!($crate::Level::TRACE, $($args)*) };
}

/// `event!` at [`Level::DEBUG`](crate::Level::DEBUG).
#[macro_export]
macro_rules! debug {
    ($($args:tt)*) => { $crate::__level_event!($crate::Level::DEBUG, $($args)*) };
}

/// `event!` at [`Level::INFO`](crate::Level::INFO).
#[macro_export]
macro_rules! info {
    ($($args:tt)*) => { $crate::__level_event!($crate::Level::INFO, $($args)*) };
}

/// `event!` at [`Level::WARN`](crate::Level::WARN).
#[macro_export]
macro_rules! warn {
    ($($args:tt)*) => { $crate::__level_event!($crate::Level::WARN, $($args)*) };
}

/// `event!` at [`Level::ERROR`](crate::Level::ERROR).
#[macro_export]
macro_rules! error {
    ($($args:tt)*) => { $crate::__level_event!($crate::Level::ERROR, $($args)*) };
}
