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

/// Whether a [`Child`] is a help or a note.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub enum ChildKind {
    /// `= help: ...`: how to fix the problem.
    Help,
    /// `= note: ...`: background on the problem.
    Note,
}

impl fmt::Display for ChildKind {
    /// `help` or `note`, as rustc starts the line.
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str(match self {
            ChildKind::Help => "help",
            ChildKind::Note => "note",
        })
    }
}

/// A help or a note of a diagnostic, with a place of its own or none.
///
/// In a run, a [`Diagnostic`](crate::Diagnostic)'s children point at
/// [`SpanRange`]s, where `span_help` and `span_note` put them; in a unit
/// test, `test::Reported`'s point at the places rustc shows them.
///
/// ```no_run
/// use ravelin2::{ChildKind, SpanRange};
///
/// let error = ravelin2::error!(SpanRange::call_site(), "no input"; help = "add a name");
/// let help = &error.children()[0];
/// assert_eq!((help.kind, help.message.as_str()), (ChildKind::Help, "add a name"));
/// assert!(help.at.is_none());
/// # error.emit();
/// ```
#[derive(Clone, Debug, PartialEq, Eq)]
#[non_exhaustive]
pub struct Child<P = SpanRange> {
    /// A help or a note.
    pub kind: ChildKind,
    /// Its text.
    pub message: String,
    /// Its own place, from `span_help` or `span_note`, which only the
    /// `nightly` feature shows; `None` for a plain help or note.
    pub at: Option<P>,
}

/// What the run records: a diagnostic of either level.
#[derive(Clone, Debug)]
pub(crate) struct Record {
    pub(crate) level: Level,
    pub(crate) range: SpanRange,
    pub(crate) message: String,
    pub(crate) children: Vec<Child>,
}
