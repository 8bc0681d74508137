//! Running a macro's logic outside the compiler, in a plain `cargo test`,
//! and reading what it reported as data.

use crate::diagnostic::{ChildKind as Kind, Level, Record};
use crate::error::Error;
use crate::render;
use crate::scope::{self, Position};
#[cfg(feature = "span-locations")]
use crate::span_range::Place as End;
use crate::span_range::SpanRange;
use std::fmt;

/// Runs `logic` as a macro's [`entry_point`](crate::entry_point) runs its
/// body, outside the compiler, and returns what it produced and reported.
/// With the `proc-macro2` feature; for a unit test of a macro's errors.
///
/// Write the macro's logic over proc_macro2's tokens, returning either a
/// `proc_macro2::TokenStream` or a `Result` of one with [`Error`], and call
/// it from the entry function and from the test:
///
/// ```
/// use proc_macro2::TokenStream;
/// use ravelin2::{test, Error, SpanRange};
///
/// // The macro's logic; its entry function calls
/// // `ravelin2::try_expand(|| double(input.into()))`.
/// fn double(input: TokenStream) -> Result<TokenStream, Error> {
///     let mut trees = input.into_iter();
///     let first = trees.next().ok_or_else(|| ravelin2::error!(SpanRange::call_site(), "no input"))?;
///     for extra in trees {
///         ravelin2::error!(extra, "`double!` takes one number";
///             help = "remove `{}`", extra)
///         .emit();
///     }
///     ravelin2::abort_if_errors();
///     Ok(quote::quote!(#first * 2))
/// }
///
/// let input = "21 x".parse().unwrap();
/// let expansion = test::expand(|| double(input));
/// assert!(expansion.stopped);
/// assert_eq!(
///     expansion.diagnostics[0].to_string(),
///     "error at 1:4..1:5: `double!` takes one number\n  = help: remove `x`",
/// );
/// ```
///
/// Lines and columns need proc-macro2's span locations: turn on this
/// crate's `span-locations` feature in your `[dev-dependencies]`, which
/// turns on proc-macro2's. Without it, every [`Reported::at`] is `None`.
///
/// Inside the compiler nothing of this runs: the same logic reports
/// through the compiler as usual.
///
/// # Panics
///
/// When `logic` panics with a panic of its own: the panic goes on, and the
/// test fails with it.
pub fn expand<T: Logic>(logic: impl FnOnce() -> T) -> Expansion {
    let finished = scope::run_outside(|| logic().into_output());
    let with_errors = finished
        .diagnostics
        .iter()
        .any(|record| record.level == Level::Error);
    let diagnostics = finished
        .diagnostics
        .iter()
        .map(|record| Reported::of(record, finished.position, with_errors))
        .collect();
    Expansion {
        output: finished.output,
        stopped: finished.stopped,
        diagnostics,
    }
}

/// What the logic under [`expand`] gives: a `proc_macro2::TokenStream`, or
/// a `Result` of one whose error stops the run, as in
/// [`try_expand`](crate::try_expand).
pub trait Logic: private::Sealed {
    #[doc(hidden)]
    fn into_output(self) -> proc_macro2::TokenStream;
}

impl Logic for proc_macro2::TokenStream {
    fn into_output(self) -> proc_macro2::TokenStream {
        self
    }
}

impl Logic for Result<proc_macro2::TokenStream, Error> {
    fn into_output(self) -> proc_macro2::TokenStream {
        match self {
            Ok(output) => output,
            Err(error) => {
                error.emit();
                scope::unwind_to_entry_point("test::expand")
            }
        }
    }
}

/// No output, as from a body that ends in `abort!`.
impl Logic for () {
    fn into_output(self) -> proc_macro2::TokenStream {
        proc_macro2::TokenStream::new()
    }
}

mod private {
    pub trait Sealed {}
    impl Sealed for proc_macro2::TokenStream {}
    impl Sealed for Result<proc_macro2::TokenStream, crate::Error> {}
    impl Sealed for () {}
}

/// What a run under [`expand`] produced and reported.
#[derive(Clone, Debug)]
#[non_exhaustive]
pub struct Expansion {
    /// What the logic returned; when it stopped, its fallback (set with
    /// [`set_fallback2`](crate::set_fallback2)), or nothing. The
    /// diagnostics are not in it: inside the compiler they are added to it
    /// as [`entry_point`](crate::entry_point) says.
    pub output: proc_macro2::TokenStream,
    /// Whether the logic stopped early: an abort, `abort_if_errors` with
    /// errors, or an `Err`.
    pub stopped: bool,
    /// Every diagnostic, in the order emitted.
    pub diagnostics: Vec<Reported>,
}

impl Expansion {
    /// Each diagnostic as its [`Display`](Reported#impl-Display-for-Reported)
    /// text, for one `assert_eq!` over all of them.
    #[must_use]
    pub fn texts(&self) -> Vec<String> {
        self.diagnostics.iter().map(ToString::to_string).collect()
    }
}

/// One diagnostic that the logic emitted.
///
/// Its `Display` is one line, `LEVEL at PLACE: MESSAGE`, then one line for
/// each help or note, `  = help: TEXT` (`  = help at PLACE: TEXT` for one
/// with a place of its own); `at PLACE` is left out without span locations.
/// A warning that stable Rust drops says so: `warning at 2:5..2:9 (not
/// shown on stable Rust): MESSAGE`.
#[derive(Clone, Debug, PartialEq, Eq)]
#[non_exhaustive]
pub struct Reported {
    /// An error or a warning.
    pub level: Level,
    /// The message, without its helps and notes.
    pub message: String,
    /// Where it points; `None` without span locations.
    pub at: Option<Place>,
    /// Its helps and notes, in order.
    pub children: Vec<Child>,
    /// Whether rustc shows it without the `nightly` feature: an error
    /// always; a warning where the output has room for it (see the crate's
    /// documentation on warnings).
    pub shown_on_stable: bool,
}

impl Reported {
    fn of(record: &Record, position: Position, with_errors: bool) -> Reported {
        Reported {
            level: record.level,
            message: record.message.clone(),
            at: Place::of(record.range),
            children: record
                .children
                .iter()
                .map(|child| Child {
                    kind: match child.kind {
                        Kind::Help => ChildKind::Help,
                        Kind::Note => ChildKind::Note,
                    },
                    message: child.message.clone(),
                    at: child.range.and_then(Place::of),
                })
                .collect(),
            shown_on_stable: record.level == Level::Error
                || render::warnings_shown(position, with_errors),
        }
    }
}

impl fmt::Display for Reported {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str(match self.level {
            Level::Error => "error",
            Level::Warning => "warning",
        })?;
        if let Some(at) = &self.at {
            write!(formatter, " at {at}")?;
        }
        if !self.shown_on_stable {
            formatter.write_str(" (not shown on stable Rust)")?;
        }
        write!(formatter, ": {}", self.message)?;
        for child in &self.children {
            write!(formatter, "\n  = {child}")?;
        }
        Ok(())
    }
}

/// A help or a note of a [`Reported`] diagnostic.
#[derive(Clone, Debug, PartialEq, Eq)]
#[non_exhaustive]
pub struct Child {
    /// A help or a note.
    pub kind: ChildKind,
    /// Its text.
    pub message: String,
    /// Its own place (`span_help`, `span_note`), which only the `nightly`
    /// feature shows; `None` for the others, and without span locations.
    pub at: Option<Place>,
}

impl fmt::Display for Child {
    /// `help: TEXT`, or `help at PLACE: TEXT`.
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str(match self.kind {
            ChildKind::Help => "help",
            ChildKind::Note => "note",
        })?;
        if let Some(at) = &self.at {
            write!(formatter, " at {at}")?;
        }
        write!(formatter, ": {}", self.message)
    }
}

/// Whether a [`Child`] is a help or a note.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub enum ChildKind {
    /// `= help: ...`
    Help,
    /// `= note: ...`
    Note,
}

/// Where a diagnostic points: from the start of its first token to the
/// end of its last, as rustc counts them in its messages (lines and columns
/// from 1; `last` is the column just past the last character). `Display`
/// is `LINE:COLUMN..LINE:COLUMN`, such as `5:11..5:18` for what rustc shows
/// as `--> src/lib.rs:5:11` underlining seven characters.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub struct Place {
    /// Where the range starts.
    pub first: LineColumn,
    /// Where it ends.
    pub last: LineColumn,
}

impl Place {
    #[cfg(feature = "span-locations")]
    fn of(range: SpanRange) -> Option<Place> {
        let (first, last) = match (range.first, range.last) {
            (End::Outside(first), End::Outside(last)) => (first.start(), last.end()),
            _ => return None,
        };
        Some(Place {
            first: LineColumn {
                line: first.line,
                column: first.column + 1,
            },
            last: LineColumn {
                line: last.line,
                column: last.column + 1,
            },
        })
    }

    #[cfg(not(feature = "span-locations"))]
    fn of(_: SpanRange) -> Option<Place> {
        None
    }
}

impl fmt::Display for Place {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(formatter, "{}..{}", self.first, self.last)
    }
}

/// A line and a column, both from 1.
#[derive(Clone, Copy, Debug, PartialEq, Eq, PartialOrd, Ord, Hash)]
pub struct LineColumn {
    /// The line, from 1.
    pub line: usize,
    /// The column in characters, from 1.
    pub column: usize,
}

impl fmt::Display for LineColumn {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(formatter, "{}:{}", self.line, self.column)
    }
}
