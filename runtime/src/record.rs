//! What a run records of each diagnostic, whatever built it: the data that
//! scopes keep and that rendering reads.

use crate::span_range::SpanRange;
use std::fmt;

/// How serious a [`Diagnostic`](crate::Diagnostic) is, as a value; as a
/// type, in `Diagnostic<L>`, it is [`ErrorLevel`](crate::ErrorLevel) or
/// [`WarningLevel`](crate::WarningLevel). Its `Display` is the word rustc
/// starts the diagnostic with, `error` or `warning`.
///
/// ```no_run
/// use ravelin2::{Diagnostic, Level, SpanRange};
///
/// let warning = Diagnostic::warning(SpanRange::call_site(), "unused option");
/// assert_eq!(warning.level(), Level::Warning);
/// assert_eq!(format!("{}: unused option", warning.level()), "warning: unused option");
/// # warning.emit();
/// ```
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
#[non_exhaustive]
pub enum Level {
    /// The macro failed: the build fails with this message.
    Error,
    /// The macro worked, but something deserves a look. The build goes on,
    /// unless the consumer denies warnings.
    ///
    /// There is no stable way to show a warning from a procedural macro;
    /// see [`Diagnostic::warning`](crate::Diagnostic::warning) for what happens without the `nightly`
    /// feature.
    Warning,
}

impl fmt::Display for Level {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str(match self {
            Level::Error => "error",
            Level::Warning => "warning",
        })
    }
}

/// Whether a sub-diagnostic is a help or a note.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub(crate) enum ChildKind {
    Help,
    Note,
}

/// A help or note attached to a diagnostic, with its own span or none.
#[derive(Clone, Debug)]
pub(crate) struct Child {
    pub(crate) kind: ChildKind,
    // Only the compiler's diagnostic API can show it.
    #[cfg_attr(not(feature = "nightly"), allow(dead_code))]
    pub(crate) range: Option<SpanRange>,
    pub(crate) message: String,
}

/// What the run records: a diagnostic of either level.
#[derive(Clone, Debug)]
pub(crate) struct Record {
    pub(crate) level: Level,
    pub(crate) range: SpanRange,
    pub(crate) message: String,
    pub(crate) children: Vec<Child>,
}
