//! What is known about a span or an event before any of its values are computed.

use crate::Level;

/// Whether metadata describes a span or an event.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub enum Kind {
    /// A span: a period of time, entered and exited.
    Span,
    /// An event: a moment.
    Event,
}

/// The static description of a span or an event: name, target, level and source location.
#[derive(Debug, Clone)]
pub struct Metadata {
    name: &'static str,
    target: &'static str,
    level: Level,
    kind: Kind,
    module_path: Option<&'static str>,
    file: Option<&'static str>,
    line: Option<u32>,
}

impl Metadata {
    /// Describes a span or event; the macros fill in the source location.
    pub const fn new(
        name: &'static str,
        target: &'static str,
        level: Level,
        kind: Kind,
        module_path: Option<&'static str>,
        file: Option<&'static str>,
        line: Option<u32>,
    ) -> Self {
        Metadata {
            name,
            target,
            level,
            kind,
            module_path,
            file,
            line,
        }
    }

    /// The span's name; for an event, a name made from its source location.
    pub fn name(&self) -> &'static str {
        self.name
    }

    /// The target: by default the module path of the code that made the span or event.
    pub fn target(&self) -> &'static str {
        self.target
    }

    /// The level.
    pub fn level(&self) -> Level {
        self.level
    }

    /// Span or event.
    pub fn kind(&self) -> Kind {
        self.kind
    }

    /// The module the span or event was written in.
    pub fn module_path(&self) -> Option<&'static str> {
        self.module_path
    }

    /// The source file the span or event was written in.
    pub fn file(&self) -> Option<&'static str> {
        self.file
    }

    /// The source line the span or event was written on.
    pub fn line(&self) -> Option<u32> {
        self.line
    }
}
