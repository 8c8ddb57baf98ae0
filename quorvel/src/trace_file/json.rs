//! Trace events as JSON text: the lines of the file and the field values inside them.

use std::borrow::Cow;
use std::fmt::{self, Write as _};
use std::ops::Range;

use crate::field::Visit;

/// What comes between two elements of the array; every line starts with it.
pub(super) const SEPARATOR: &str = ",\n";

/// `{"ph":"PH","name":NAME,"cat":CAT,"ts":TS`, left open for the rest. The name is given as a
/// JSON string already written, or as text.
fn begin_event(line: &mut String, ph: &str, name: Result<&str, &str>, cat: &str, ts: u64) {
    line.clear();
    line.push_str(SEPARATOR);
    line.push_str(r#"{"ph":""#);
    line.push_str(ph);
    line.push_str(r#"","name":"#);
    match name {
        Ok(json) => line.push_str(json),
        Err(text) => push_json_str(line, text),
    }
    line.push_str(r#","cat":"#);
    push_json_str(line, cat);
    line.push_str(r#","ts":"#);
    push_micros(line, ts);
}

/// `,"pid":PID,"tid":TRACK,"args":{`
fn push_ids(line: &mut String, pid: u32, track: u64) {
    line.push_str(r#","pid":"#);
    push_u64(line, pid.into());
    line.push_str(r#","tid":"#);
    push_u64(line, track);
    line.push_str(r#","args":{"#);
}

/// A slice: `track` was inside the span from `start` to `end` (nanoseconds).
pub(super) fn complete_event(
    line: &mut String,
    name: &str,
    target: &str,
    fields: &[(Cow<'static, str>, String)],
    pid: u32,
    track: u64,
    (start, end): (u64, u64),
) {
    begin_event(line, "X", Err(name), target, start);
    line.push_str(r#","dur":"#);
    push_micros(line, end.saturating_sub(start));
    push_ids(line, pid, track);
    for (i, (name, value)) in fields.iter().enumerate() {
        if i > 0 {
            line.push(',');
        }
        push_json_str(line, name);
        line.push(':');
        line.push_str(value);
    }
    line.push_str("}}");
}

/// A mark: an event on `track` at `ts`, named by its message or else by `name`.
pub(super) fn instant_event(
    line: &mut String,
    name: &str,
    target: &str,
    (pid, track): (u32, u64),
    ts: u64,
    args: &EventArgs,
) {
    let json_name = args.message.clone().map(|message| &args.json[message]);
    begin_event(line, "i", json_name.ok_or(name), target, ts);
    line.push_str(r#","s":"t""#);
    push_ids(line, pid, track);
    line.push_str(&args.json);
    line.push_str("}}");
}

// Metadata events carry a `cat` too: some viewers check the first event for one.
pub(super) fn metadata_event(line: &mut String, pid: u32, track: u64, kind: &str, name: &str) {
    line.clear();
    line.push_str(SEPARATOR);
    line.push_str(r#"{"ph":"M","name":""#);
    line.push_str(kind);
    line.push_str(r#"","cat":"__metadata""#);
    push_ids(line, pid, track);
    line.push_str(r#""name":"#);
    push_json_str(line, name);
    line.push_str("}}");
}

// Decimal digits by hand: the formatting machinery costs more than the rest of a slice.
fn push_u64(line: &mut String, mut n: u64) {
    let mut digits = [0u8; 20];
    let mut at = digits.len();
    loop {
        at -= 1;
        digits[at] = b'0' + (n % 10) as u8;
        n /= 10;
        if n == 0 {
            break;
        }
    }
    // ASCII digits only.
    line.push_str(std::str::from_utf8(&digits[at..]).unwrap_or_default());
}

/// Nanoseconds as microseconds with three decimals: exact, and what the format counts in.
fn push_micros(line: &mut String, nanos: u64) {
    push_u64(line, nanos / 1000);
    line.push('.');
    let fraction = (nanos % 1000) as u16;
    for digit in [fraction / 100, fraction / 10 % 10, fraction % 10] {
        line.push(char::from(b'0' + digit as u8));
    }
}

/// `text` as a JSON string: quotes, backslashes and control characters escaped, the rest kept
/// as UTF-8 (U+2028 and U+2029 escaped too, for viewers that read JSON as JavaScript).
fn push_json_str(out: &mut String, text: &str) {
    out.push('"');
    push_json_escaped(out, text);
    out.push('"');
}

fn push_json_escaped(out: &mut String, text: &str) {
    let bytes = text.as_bytes();
    let mut done = 0;
    let mut at = 0;
    while at < bytes.len() {
        // Every byte that starts something to escape is ASCII or 0xE2 (U+2028, U+2029).
        let (escape, len): (&str, usize) = match bytes[at] {
            b'"' => ("\\\"", 1),
            b'\\' => ("\\\\", 1),
            b'\n' => ("\\n", 1),
            b'\r' => ("\\r", 1),
            b'\t' => ("\\t", 1),
            0..=0x1f => ("", 1),
            0xe2 if matches!(bytes.get(at + 1..at + 3), Some([0x80, 0xa8 | 0xa9])) => ("", 3),
            _ => {
                at += 1;
                continue;
            }
        };
        out.push_str(&text[done..at]);
        match escape {
            "" => {
                let c = text[at..].chars().next().unwrap_or_default();
                let _ = write!(out, "\\u{:04x}", c as u32);
            }
            escape => out.push_str(escape),
        }
        at += len;
        done = at;
    }
    out.push_str(&text[done..]);
}

/// Formats straight into a JSON string's contents, escaping as it goes.
struct JsonEscaper<'a>(&'a mut String);

impl fmt::Write for JsonEscaper<'_> {
    fn write_str(&mut self, s: &str) -> fmt::Result {
        push_json_escaped(self.0, s);
        Ok(())
    }
}

/// Writes one field value as JSON: numbers and booleans as themselves, everything else as a
/// string. Integers a JavaScript viewer cannot hold exactly (beyond 2^53) are written as strings.
struct JsonValue<'a>(&'a mut String);

const EXACT_IN_F64: u128 = 1 << 53;

impl JsonValue<'_> {
    fn integer(&mut self, negative: bool, magnitude: u128) {
        let exact = magnitude <= EXACT_IN_F64;
        if !exact {
            self.0.push('"');
        }
        if negative {
            self.0.push('-');
        }
        match u64::try_from(magnitude) {
            Ok(small) => push_u64(self.0, small),
            Err(_) => {
                let _ = write!(self.0, "{magnitude}");
            }
        }
        if !exact {
            self.0.push('"');
        }
    }
}

impl Visit for JsonValue<'_> {
    fn record_debug(&mut self, _field: &str, value: &dyn fmt::Debug) {
        self.0.push('"');
        let _ = write!(JsonEscaper(self.0), "{value:?}");
        self.0.push('"');
    }
    fn record_display(&mut self, _field: &str, value: &dyn fmt::Display) {
        self.0.push('"');
        let _ = write!(JsonEscaper(self.0), "{value}");
        self.0.push('"');
    }
    fn record_str(&mut self, _field: &str, value: &str) {
        push_json_str(self.0, value);
    }
    fn record_i64(&mut self, _field: &str, value: i64) {
        self.integer(value < 0, value.unsigned_abs().into());
    }
    fn record_u64(&mut self, _field: &str, value: u64) {
        self.integer(false, value.into());
    }
    fn record_i128(&mut self, _field: &str, value: i128) {
        self.integer(value < 0, value.unsigned_abs());
    }
    fn record_u128(&mut self, _field: &str, value: u128) {
        self.integer(false, value);
    }
    fn record_f64(&mut self, field: &str, value: f64) {
        match value.is_finite() {
            // Debug keeps `1.0` a float and writes exponents the way JSON does (`1e300`).
            true => {
                let _ = write!(self.0, "{value:?}");
            }
            false => self.record_debug(field, &value),
        }
    }
    fn record_bool(&mut self, _field: &str, value: bool) {
        self.0.push_str(if value { "true" } else { "false" });
    }
}

/// A span's fields: each name with its JSON value.
pub(super) type Fields = Vec<(Cow<'static, str>, String)>;

/// Collects a span's fields. The names come from the span's declared names where they can (a
/// visitor is handed them in that order), so that they cost no allocation.
pub(super) struct SpanFields<I> {
    pub(super) names: I,
    pub(super) fields: Fields,
}

impl<I: Iterator<Item = &'static str>> SpanFields<I> {
    fn name(&mut self, field: &str) -> Cow<'static, str> {
        match self.names.find(|name| *name == field) {
            Some(name) => Cow::Borrowed(name),
            None => Cow::Owned(field.to_owned()),
        }
    }
}

macro_rules! forward_to_json_value {
    ($($method:ident($ty:ty)),*) => {$(
        fn $method(&mut self, field: &str, value: $ty) {
            let mut json = String::new();
            JsonValue(&mut json).$method(field, value);
            let name = self.name(field);
            self.fields.push((name, json));
        }
    )*};
}

impl<I: Iterator<Item = &'static str>> Visit for SpanFields<I> {
    forward_to_json_value!(
        record_debug(&dyn fmt::Debug),
        record_display(&dyn fmt::Display),
        record_str(&str),
        record_i64(i64),
        record_u64(u64),
        record_i128(i128),
        record_u128(u128),
        record_f64(f64),
        record_bool(bool)
    );
}

/// An event's fields as the inside of a JSON object, and where its message is in it (the
/// message names the event).
#[derive(Default)]
pub(super) struct EventArgs {
    json: String,
    message: Option<Range<usize>>,
}

impl EventArgs {
    fn field(&mut self, field: &str) -> JsonValue<'_> {
        if !self.json.is_empty() {
            self.json.push(',');
        }
        push_json_str(&mut self.json, field);
        self.json.push(':');
        JsonValue(&mut self.json)
    }

    // The first `message` names the event; it is kept among the fields too.
    fn message(&mut self, field: &str, value: fmt::Arguments<'_>) -> bool {
        if field != "message" || self.message.is_some() {
            return false;
        }
        self.field(field);
        let start = self.json.len();
        self.json.push('"');
        let _ = JsonEscaper(&mut self.json).write_fmt(value);
        self.json.push('"');
        self.message = Some(start..self.json.len());
        true
    }
}

macro_rules! event_field {
    ($($method:ident($ty:ty)),*) => {$(
        fn $method(&mut self, field: &str, value: $ty) {
            self.field(field).$method(field, value);
        }
    )*};
}

impl Visit for EventArgs {
    fn record_debug(&mut self, field: &str, value: &dyn fmt::Debug) {
        if !self.message(field, format_args!("{value:?}")) {
            self.field(field).record_debug(field, value);
        }
    }
    fn record_display(&mut self, field: &str, value: &dyn fmt::Display) {
        if !self.message(field, format_args!("{value}")) {
            self.field(field).record_display(field, value);
        }
    }
    event_field!(
        record_str(&str),
        record_i64(i64),
        record_u64(u64),
        record_i128(i128),
        record_u128(u128),
        record_f64(f64),
        record_bool(bool)
    );
}
