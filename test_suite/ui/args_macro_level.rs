// A level handed over by a macro is read as if written in its place: `true` is no level, and
// the error points at it in the macro's call, not into the runtime. A value of several tokens
// is refused where the macro puts it.
use quorvel::instrument;

macro_rules! leveled {
    ($name:ident, $l:expr) => {
        #[instrument(level = $l)]
        fn $name() {}
    };
}

leveled!(truthy, true);
leveled!(summed, 1 + 2);

fn main() {}
