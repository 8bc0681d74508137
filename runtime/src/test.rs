//! Unit tests of a macro's errors: [`expand`] runs the macro's logic
//! outside the compiler, in a plain `cargo test`, and returns what it
//! produced and reported as plain data. With the `proc-macro2` feature.
//!
//! The logic is written over `proc_macro2`'s tokens, and the entry function
//! hands it the compiler's: `ravelin2::try_expand(|| expand(input.into()))`.
//! The test hands it tokens parsed from text, and reads every diagnostic:
//! its level, message, helps and notes, and where each points.
//!
//! ```
//! use proc_macro2::{TokenStream, TokenTree};
//! use ravelin2::{test, Error, SpanRange};
//!
//! // The macro's logic. Its entry function, under `#[ravelin]`, is
//! // `ravelin2::try_expand(|| double(input.into()))`.
//! fn double(input: TokenStream) -> Result<TokenStream, Error> {
//!     let mut trees = input.into_iter();
//!     let number = match trees.next() {
//!         Some(TokenTree::Literal(number)) => number,
//!         Some(other) => ravelin2::abort!(other, "expected a number"),
//!         None => ravelin2::abort!(SpanRange::call_site(), "`double!` needs a number"),
//!     };
//!     for extra in trees {
//!         ravelin2::error!(&extra, "unexpected `{}`", extra;
//!             help = "`double!` takes one number").emit();
//!     }
//!     ravelin2::abort_if_errors();
//!     Ok(quote::quote!(#number * 2))
//! }
//!
//! let expansion = test::expand(|| double("21 x\n  y".parse().unwrap()));
//! assert!(expansion.stopped);
//! # #[cfg(feature = "span-locations")]
//! assert_eq!(
//!     expansion.texts(),
//!     [
//!         "error at 1:4..1:5: unexpected `x`\n  = help: `double!` takes one number",
//!         "error at 2:3..2:4: unexpected `y`\n  = help: `double!` takes one number",
//!     ],
//! );
//!
//! let expansion = test::expand(|| double("21".parse().unwrap()));
//! assert!(!expansion.stopped && expansion.diagnostics.is_empty());
//! assert_eq!(expansion.output.to_string(), "21 * 2");
//! ```
//!
//! Lines and columns need proc-macro2's span locations: turn on this
//! crate's `span-locations` feature in the macro crate's
//! `[dev-dependencies]`, which turns on proc-macro2's. Without it every
//! place is [`Place::Unknown`], and the texts leave places out.
//!
//! What this checks is the macro's logic: which errors, at which tokens,
//! with which helps. What rustc finally prints from them (the layout, the
//! notes it adds, a warning on stable Rust as a deprecation) is for a UI
//! test through the compiler, such as trybuild's.

use crate::error::Error;
use crate::output_position::Position;
use crate::record::{ChildKind as Kind, Level, Record};
use crate::render;
use crate::scope;
#[cfg(feature = "span-locations")]
use crate::span_range::Place as End;
use crate::span_range::SpanRange;
use std::fmt;

/// Runs `logic` as a macro's [`entry_point`](crate::entry_point) runs its
/// body, outside the compiler, and returns what it produced and reported.
///
/// `logic` gives a `proc_macro2::TokenStream`, a `Result` of one whose
/// error converts into [`Error`] (which stops the run, as in
/// [`try_expand`](crate::try_expand); `syn::Result` with the `syn-1`
/// feature), or nothing. Every function of this crate works in it as in a
/// macro, on `proc_macro2`'s spans: diagnostics, stops,
/// [`set_fallback2`](crate::set_fallback2),
/// [`set_output_position`](crate::set_output_position),
/// [`try_expand2`](crate::try_expand2), syn's and darling's errors.
///
/// The logic's own function says what it gives. A closure that ends in an
/// abort says it too, `|| -> TokenStream { .. }`: the compiler cannot tell
/// what a closure that never returns would have given.
///
/// Two things are the compiler's alone. A span that syn or darling joins
/// from a node's tokens (syn's `Spanned::span`, darling's `with_span`)
/// covers the whole node here, as with a compiler that joins spans; stable
/// rustc cannot join them, and underlines the node's first token. And
/// inside a macro, a panic after errors becomes one more error, where here
/// it fails the test (below).
///
/// ```
/// use ravelin2::{test, OutputPosition};
///
/// let input: proc_macro2::TokenStream = "legacy".parse().unwrap();
/// let expansion = test::expand(|| {
///     ravelin2::set_output_position(OutputPosition::Type);
///     ravelin2::warning!(&input, "`legacy` is ignored").emit();
///     quote::quote!(u8)
/// });
/// assert!(!expansion.stopped);
/// assert_eq!(expansion.output.to_string(), "u8");
/// let warning = &expansion.diagnostics[0];
/// # #[cfg(feature = "span-locations")]
/// assert_eq!(warning.at, "1:1..1:7");
/// // No stable form of a warning fits in a type: only the `nightly`
/// // feature shows it.
/// assert!(!warning.shown_on_stable);
/// ```
///
/// # Panics
///
/// When `logic` panics with a panic of its own: the panic goes on, payload
/// and all, and the test fails with it.
pub fn expand<T: Logic>(logic: impl FnOnce() -> T) -> Expansion {
    let recorded = scope::run_unrendered(|| logic().into_output());
    let with_errors = recorded
        .diagnostics
        .iter()
        .any(|record| record.level == Level::Error);
    let diagnostics = recorded
        .diagnostics
        .iter()
        .map(|record| Reported::of(record, recorded.position, with_errors))
        .collect();
    let stopped = recorded.returned.is_none();
    Expansion {
        output: match recorded.returned {
            Some(output) => output,
            None => recorded.fallback.unwrap_or_default(),
        },
        stopped,
        diagnostics,
    }
}

/// What the logic under [`expand`] gives: a `proc_macro2::TokenStream`; a
/// `Result` of one whose error converts into [`Error`] and stops the run;
/// or nothing, as a closure that only emits.
pub trait Logic: private::Sealed {
    #[doc(hidden)]
    fn into_output(self) -> proc_macro2::TokenStream;
}

impl Logic for proc_macro2::TokenStream {
    fn into_output(self) -> proc_macro2::TokenStream {
        self
    }
}

impl<E: Into<Error>> Logic for Result<proc_macro2::TokenStream, E> {
    fn into_output(self) -> proc_macro2::TokenStream {
        crate::try_expand2(|| self.map_err(Into::into))
    }
}

impl Logic for () {
    fn into_output(self) -> proc_macro2::TokenStream {
        proc_macro2::TokenStream::new()
    }
}

mod private {
    pub trait Sealed {}
    impl Sealed for proc_macro2::TokenStream {}
    impl<E: Into<crate::Error>> Sealed for Result<proc_macro2::TokenStream, E> {}
    impl Sealed for () {}
}

/// What a run under [`expand`] produced and reported.
#[derive(Clone, Debug)]
#[non_exhaustive]
pub struct Expansion {
    /// What the logic returned; when it stopped, its fallback (from
    /// [`set_fallback2`](crate::set_fallback2)), or nothing. The
    /// diagnostics are not in it: inside the compiler they are added to it
    /// as [`entry_point`](crate::entry_point) says.
    pub output: proc_macro2::TokenStream,
    /// Whether the logic stopped early: an abort, `abort_if_errors` after
    /// errors, or an `Err`.
    pub stopped: bool,
    /// Every diagnostic, in the order emitted.
    pub diagnostics: Vec<Reported>,
}

impl Expansion {
    /// Each diagnostic as its [`Display`](Reported#impl-Display-for-Reported)
    /// text, for one `assert_eq!` over all of them.
    ///
    /// ```
    /// use ravelin2::{test, SpanRange};
    ///
    /// let expansion = test::expand(|| {
    ///     ravelin2::error!(SpanRange::call_site(), "no input"; note = "it takes a name").emit();
    /// });
    /// # #[cfg(feature = "span-locations")]
    /// assert_eq!(
    ///     expansion.texts(),
    ///     ["error at the call site: no input\n  = note: it takes a name"],
    /// );
    /// ```
    #[must_use]
    pub fn texts(&self) -> Vec<String> {
        self.diagnostics.iter().map(ToString::to_string).collect()
    }
}

/// One diagnostic that the logic emitted.
///
/// Its `Display` is `LEVEL at PLACE: MESSAGE`, then a line for each help
/// or note, `  = help: TEXT`, or `  = help at PLACE: TEXT` for one with a
/// place of its own (`span_help`); `at PLACE` is left out where the place
/// is unknown. A warning that stable Rust drops says so: `warning at
/// 2:5..2:9 (not shown on stable Rust): MESSAGE`.
#[derive(Clone, Debug, PartialEq, Eq)]
#[non_exhaustive]
pub struct Reported {
    /// An error or a warning.
    pub level: Level,
    /// The message, without its helps and notes.
    pub message: String,
    /// Where it points.
    pub at: Place,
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
                    at: child.range.map(Place::of),
                })
                .collect(),
            shown_on_stable: record.level == Level::Error
                || render::warning_dropped(position, with_errors).is_none(),
        }
    }
}

impl fmt::Display for Reported {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str(match self.level {
            Level::Error => "error",
            Level::Warning => "warning",
        })?;
        write_place(formatter, self.at)?;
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

/// ` at PLACE`, or nothing for an unknown place.
fn write_place(formatter: &mut fmt::Formatter<'_>, at: Place) -> fmt::Result {
    match at {
        Place::Unknown => Ok(()),
        at => write!(formatter, " at {at}"),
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
    /// Its own place, from `span_help` or `span_note`, which only the
    /// `nightly` feature shows; `None` for a plain help or note.
    pub at: Option<Place>,
}

impl fmt::Display for Child {
    /// `help: TEXT`, or `help at PLACE: TEXT`.
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str(match self.kind {
            ChildKind::Help => "help",
            ChildKind::Note => "note",
        })?;
        if let Some(at) = self.at {
            write_place(formatter, at)?;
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

/// Where a diagnostic points, as rustc counts in its messages.
///
/// `Display` (and `Debug`) give `LINE:COLUMN..LINE:COLUMN` for a range,
/// such as `5:11..5:18` for what rustc shows as `--> src/lib.rs:5:11`,
/// underlining seven characters; `the call site`; or `unknown`. A place
/// equals the `&str` of its text, so that `assert_eq!(reported.at,
/// "5:11..5:18")` reads as it prints.
#[derive(Clone, Copy, PartialEq, Eq, Hash)]
#[non_exhaustive]
pub enum Place {
    /// From the start of the range's first token to the end of its last,
    /// in the text that the tokens were parsed from.
    Range {
        /// Where the range starts.
        first: LineColumn,
        /// Just after where it ends: the column after its last character.
        last: LineColumn,
    },
    /// The macro's call site, as from
    /// [`SpanRange::call_site`](crate::SpanRange::call_site), or a token
    /// made without a place of its own, as `quote!` makes them.
    CallSite,
    /// Not known: without the `span-locations` feature.
    Unknown,
}

impl Place {
    #[cfg(feature = "span-locations")]
    fn of(range: SpanRange) -> Place {
        let (first, last) = match (range.first, range.last) {
            (End::Outside(first), End::Outside(last)) => (first, last),
            _ => return Place::Unknown,
        };
        // proc_macro2 puts every span made without a text at the start of
        // a text of its own, and no token of a text is empty.
        let nowhere = |span: proc_macro2::Span| {
            span.start() == span.end() && span.start().line == 1 && span.start().column == 0
        };
        if nowhere(first) || nowhere(last) {
            return Place::CallSite;
        }
        let (first, last) = (first.start(), last.end());
        // rustc counts columns from 1, proc_macro2 from 0.
        Place::Range {
            first: LineColumn {
                line: first.line,
                column: first.column + 1,
            },
            last: LineColumn {
                line: last.line,
                column: last.column + 1,
            },
        }
    }

    #[cfg(not(feature = "span-locations"))]
    fn of(_: SpanRange) -> Place {
        Place::Unknown
    }
}

impl fmt::Display for Place {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Place::Range { first, last } => write!(formatter, "{first}..{last}"),
            Place::CallSite => formatter.write_str("the call site"),
            Place::Unknown => formatter.write_str("unknown"),
        }
    }
}

impl fmt::Debug for Place {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        fmt::Display::fmt(self, formatter)
    }
}

impl PartialEq<str> for Place {
    fn eq(&self, text: &str) -> bool {
        self.to_string().as_str() == text
    }
}

impl PartialEq<&str> for Place {
    fn eq(&self, text: &&str) -> bool {
        self == *text
    }
}

/// A line and a column, both from 1, the column in characters.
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
