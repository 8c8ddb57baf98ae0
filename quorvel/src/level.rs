//! Verbosity levels and the filters built on them.

use core::fmt;
use core::str::FromStr;

/// How verbose a span or an event is.
///
/// Levels are ordered by severity: `TRACE < DEBUG < INFO < WARN < ERROR`.
#[derive(Clone, Copy, PartialEq, Eq, PartialOrd, Ord, Hash)]
pub struct Level(LevelInner);

#[derive(Clone, Copy, PartialEq, Eq, PartialOrd, Ord, Hash)]
#[repr(u8)]
enum LevelInner {
    Trace = 0,
    Debug = 1,
    Info = 2,
    Warn = 3,
    Error = 4,
}

impl Level {
    /// The most verbose level: fine-grained detail.
    pub const TRACE: Level = Level(LevelInner::Trace);
    /// Information useful when debugging.
    pub const DEBUG: Level = Level(LevelInner::Debug);
    /// Ordinary information about what the program does.
    pub const INFO: Level = Level(LevelInner::Info);
    /// Something unexpected that the program can live with.
    pub const WARN: Level = Level(LevelInner::Warn);
    /// A failure: the least verbose, most severe level.
    pub const ERROR: Level = Level(LevelInner::Error);

    /// The level's name in upper case, as `Display` writes it.
    pub const fn as_str(self) -> &'static str {
        match self.0 {
            LevelInner::Trace => "TRACE",
            LevelInner::Debug => "DEBUG",
            LevelInner::Info => "INFO",
            LevelInner::Warn => "WARN",
            LevelInner::Error => "ERROR",
        }
    }

    const fn index(self) -> u8 {
        self.0 as u8
    }
}

impl fmt::Display for Level {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        // `pad` so that `{:>5}` lines levels up in console output.
        f.pad(self.as_str())
    }
}

impl fmt::Debug for Level {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.pad(self.as_str())
    }
}

/// The error of parsing a [`Level`] or [`LevelFilter`] from text.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct ParseLevelError(String);

impl fmt::Display for ParseLevelError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "unknown level `{}`", self.0)
    }
}

impl std::error::Error for ParseLevelError {}

impl FromStr for Level {
    type Err = ParseLevelError;

    /// Accepts the names (any ASCII case) and the numbers 1 (`TRACE`) to 5 (`ERROR`).
    fn from_str(s: &str) -> Result<Self, Self::Err> {
        const ALL: [Level; 5] = [
            Level::TRACE,
            Level::DEBUG,
            Level::INFO,
            Level::WARN,
            Level::ERROR,
        ];
        ALL.iter()
            .zip(["1", "2", "3", "4", "5"])
            .find(|(level, number)| level.as_str().eq_ignore_ascii_case(s) || *number == s)
            .map(|(level, _)| *level)
            .ok_or_else(|| ParseLevelError(s.to_owned()))
    }
}

/// The most verbose level that is let through, or `OFF`.
///
/// A filter enables a level when that level is at least as severe as the filter's:
/// `LevelFilter::INFO` enables `INFO`, `WARN` and `ERROR`.
#[derive(Clone, Copy, PartialEq, Eq, Hash)]
pub struct LevelFilter(u8);

impl LevelFilter {
    /// Enables every level.
    pub const TRACE: LevelFilter = LevelFilter::from_level(Level::TRACE);
    /// Enables `DEBUG` and above.
    pub const DEBUG: LevelFilter = LevelFilter::from_level(Level::DEBUG);
    /// Enables `INFO` and above.
    pub const INFO: LevelFilter = LevelFilter::from_level(Level::INFO);
    /// Enables `WARN` and `ERROR`.
    pub const WARN: LevelFilter = LevelFilter::from_level(Level::WARN);
    /// Enables `ERROR` only.
    pub const ERROR: LevelFilter = LevelFilter::from_level(Level::ERROR);
    /// Enables nothing.
    pub const OFF: LevelFilter = LevelFilter(5);

    /// The filter whose most verbose enabled level is `level`.
    pub const fn from_level(level: Level) -> LevelFilter {
        LevelFilter(level.index())
    }

    /// Whether `level` passes this filter.
    #[inline]
    pub const fn enables(self, level: Level) -> bool {
        level.index() >= self.0
    }

    /// The most verbose enabled level, or `None` for `OFF`.
    pub const fn into_level(self) -> Option<Level> {
        match self.0 {
            0 => Some(Level::TRACE),
            1 => Some(Level::DEBUG),
            2 => Some(Level::INFO),
            3 => Some(Level::WARN),
            4 => Some(Level::ERROR),
            _ => None,
        }
    }

    pub(crate) const fn to_u8(self) -> u8 {
        self.0
    }

    pub(crate) const fn from_u8(raw: u8) -> LevelFilter {
        LevelFilter(if raw > 5 { 5 } else { raw })
    }
}

impl From<Level> for LevelFilter {
    fn from(level: Level) -> Self {
        LevelFilter::from_level(level)
    }
}

impl From<Option<Level>> for LevelFilter {
    fn from(level: Option<Level>) -> Self {
        level.map_or(LevelFilter::OFF, LevelFilter::from_level)
    }
}

impl fmt::Display for LevelFilter {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self.into_level() {
            Some(level) => fmt::Display::fmt(&level, f),
            None => f.pad("OFF"),
        }
    }
}

impl fmt::Debug for LevelFilter {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        fmt::Display::fmt(self, f)
    }
}

impl FromStr for LevelFilter {
    type Err = ParseLevelError;

    /// Accepts what [`Level`] accepts, and `off`.
    fn from_str(s: &str) -> Result<Self, Self::Err> {
        if s.eq_ignore_ascii_case("off") {
            return Ok(LevelFilter::OFF);
        }
        s.parse::<Level>().map(LevelFilter::from_level)
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn levels_are_ordered_by_severity_and_print_their_names() {
        let all = [
            Level::TRACE,
            Level::DEBUG,
            Level::INFO,
            Level::WARN,
            Level::ERROR,
        ];
        assert!(all.windows(2).all(|w| w[0] < w[1]));
        let names: Vec<String> = all.iter().map(|l| l.to_string()).collect();
        assert_eq!(names, ["TRACE", "DEBUG", "INFO", "WARN", "ERROR"]);
        assert_eq!(
            format!("[{:>5}] {:?}", Level::INFO, Level::WARN),
            "[ INFO] WARN"
        );
    }

    #[test]
    fn filters_enable_the_level_and_everything_more_severe() {
        let cases = [
            (LevelFilter::TRACE, Level::TRACE, true),
            (LevelFilter::INFO, Level::DEBUG, false),
            (LevelFilter::INFO, Level::INFO, true),
            (LevelFilter::INFO, Level::ERROR, true),
            (LevelFilter::ERROR, Level::WARN, false),
            (LevelFilter::OFF, Level::ERROR, false),
        ];
        for (filter, level, expected) in cases {
            assert_eq!(filter.enables(level), expected, "{filter} enables {level}");
        }
    }

    #[test]
    fn parsing_accepts_names_in_any_case_and_numbers() {
        assert_eq!("debug".parse::<Level>(), Ok(Level::DEBUG));
        assert_eq!("Warn".parse::<Level>(), Ok(Level::WARN));
        assert_eq!("5".parse::<Level>(), Ok(Level::ERROR));
        assert!(" info".parse::<Level>().is_err());
        assert_eq!("off".parse::<LevelFilter>(), Ok(LevelFilter::OFF));
        assert_eq!("trace".parse::<LevelFilter>(), Ok(LevelFilter::TRACE));
    }
}
