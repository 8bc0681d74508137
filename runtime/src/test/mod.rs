//! Unit tests of a macro's errors, in a plain `cargo test`, outside the
//! compiler. With the `test` feature (or `span-locations`, which turns it
//! on), for a macro crate's `[dev-dependencies]`.
//!
//! The logic is written over `proc_macro2`'s tokens, and the entry function
//! hands it the compiler's: `ravelin2::try_expand(|| expand(input.into()))`.
//!
//! A UI fixture checks in one call: [`check_derive`], [`check_attribute`]
//! and [`check_function_like`] read a fixture (`tests/ui/NAME.rs`), hand
//! each invocation of the macro in it to the logic as rustc does
//! ([`Fixture`], [`Invocation`]), and compare what rustc would print
//! ([`render`]) with the `.stderr` beside it, the file that trybuild checks
//! through the compiler.
//!
//! ```
//! use proc_macro2::TokenStream;
//! use ravelin2::{test, OutputPosition};
//!
//! fn no_input(input: TokenStream) -> TokenStream {
//!     ravelin2::set_output_position(OutputPosition::Items);
//!     if let Some(first) = input.into_iter().next() {
//!         ravelin2::error!(&first, "`empty!` takes nothing"; help = "remove it").emit();
//!     }
//!     TokenStream::new()
//! }
//!
//! // `tests/ui/` of the macro crate, with a fixture and its `.stderr`.
//! let ui = std::env::temp_dir().join(format!("empty-ui-{}", std::process::id()));
//! std::fs::create_dir_all(&ui).unwrap();
//! std::fs::write(ui.join("given.rs"), "empty!(x);\n\nfn main() {}\n").unwrap();
//! let path = ui.join("given.rs").display().to_string();
//! let stderr = if cfg!(feature = "nightly") {
//!     "error: `empty!` takes nothing\n --> PATH:1:8\n  |\n1 | empty!(x);\n  |        ^\n  |\n  \
//!      = help: remove it\n"
//! } else {
//!     "error: `empty!` takes nothing\n\n         = help: remove it\n --> PATH:1:8\n  |\n\
//!      1 | empty!(x);\n  |        ^\n"
//! };
//! std::fs::write(ui.join("given.stderr"), stderr.replace("PATH", &path)).unwrap();
//!
//! // In a `#[test]`, with the path as trybuild takes it: `"tests/ui/given.rs"`.
//! # #[cfg(feature = "span-locations")]
//! test::check_function_like(&path, "empty", no_input);
//! # std::fs::remove_dir_all(&ui).unwrap();
//! ```
//!
//! For finer checks, [`expand`] runs the logic on tokens of the test's
//! own, and returns what it produced and reported as data: every
//! diagnostic's level, message, helps and notes, and where each points.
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
//! // The input is parsed before the run: tokens made from text during it
//! // are the macro's own, at the call site.
//! let input: TokenStream = "21 x\n  y".parse().unwrap();
//! let expansion = test::expand(|| double(input));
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
//! let input: TokenStream = "21".parse().unwrap();
//! let expansion = test::expand(|| double(input));
//! assert!(!expansion.stopped && expansion.diagnostics.is_empty());
//! assert_eq!(expansion.output.to_string(), "21 * 2");
//! ```
//!
//! Lines and columns need proc-macro2's span locations: turn on this
//! crate's `span-locations` feature in the macro crate's
//! `[dev-dependencies]`, which turns on proc-macro2's. Without it every
//! place is [`Place::Unknown`], and the texts leave places out.

use crate::diagnostic::{AnyLevel, Diagnostic};
use crate::error::Error;
use crate::output_position::Position;
use crate::record::{Child, Level, Record};
// Under another name: `render` here is the function that prints a run.
use crate::render as output;
use crate::scope;
use crate::span_range::LineColumn;
use std::fmt;
use std::rc::Rc;

mod check;
mod fixture;
pub(crate) mod places;
mod rendering;

pub use check::{check_attribute, check_derive, check_function_like, Checked};
pub use fixture::{Fixture, Invocation, MacroKind, NoInvocation};
pub use rendering::{render, Form, Toolchain, Unrenderable};

use places::Source;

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
/// Parse the input before the run: a token that the logic makes from text
/// during the run (`quote!`'s literals, `"u8".parse()`, syn's `parse_str`)
/// is at the call site, as rustc puts it.
///
/// What the diagnostics say is what rustc shows on the toolchain family
/// that builds this crate: with the `nightly` feature, nightly's; without
/// it, stable's and 1.63's. A span that syn or darling joins from a node's
/// tokens (syn's `Spanned::span`, darling's `with_span`) is underlined at
/// its first token alone, as rustc does, where the source is known: in an
/// [`Invocation::expand`] of a [`Fixture`]. There too the macro's kind is
/// known, which decides whether rustc shows a derive's warning at its call
/// site; here a warning at the call site is said to show, as it does for
/// the other kinds.
///
/// A panic of the logic's own after it recorded something (a diagnostic, a
/// fallback, a position) is one more error at the call site, `proc macro
/// panicked` with the help `message: MESSAGE` for a string payload, and the
/// run stops, as inside the compiler:
///
/// ```
/// use ravelin2::test;
///
/// let input: proc_macro2::TokenStream = "x".parse().unwrap();
/// let expansion = test::expand(|| -> proc_macro2::TokenStream {
///     ravelin2::error!(&input, "unknown `x`").emit();
///     panic!("out of cases")
/// });
/// assert!(expansion.stopped);
/// let messages: Vec<&str> = expansion.diagnostics.iter().map(|d| d.message.as_str()).collect();
/// assert_eq!(messages, ["unknown `x`", "proc macro panicked"]);
/// assert_eq!(expansion.diagnostics[1].children[0].message, "message: out of cases");
/// ```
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
/// When `logic` panics with a panic of its own having recorded nothing:
/// the panic goes on, payload and all, as rustc reports it as the macro's
/// panic, and the test fails with it.
pub fn expand<T: Logic>(logic: impl FnOnce() -> T) -> Expansion {
    expand_from(None, None, logic)
}

fn expand_from<T: Logic>(
    source: Option<Rc<Source>>,
    kind: Option<MacroKind>,
    logic: impl FnOnce() -> T,
) -> Expansion {
    // Every span that proc_macro2 makes from now on is the run's own.
    let run_start = places::next_position();
    let recorded = scope::run_unrendered(|| logic().into_output());
    let stopped = recorded.returned.is_none();
    let output = match recorded.returned {
        Some(output) => output,
        None => recorded.fallback.unwrap_or_default(),
    };
    let mut expansion = Expansion {
        output,
        stopped,
        diagnostics: Vec::new(),
        run: Rc::new(Run {
            records: recorded.diagnostics,
            position: recorded.position,
            source,
            start: run_start,
            kind,
        }),
    };
    expansion.diagnostics = expansion.shown_by(Toolchain::of_this_build());
    expansion
}

/// The toolchains whose rustc shows a macro's diagnostics alike: stable
/// and 1.63 without the `nightly` feature, and nightly with it.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub(crate) enum Family {
    Stable,
    Nightly,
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
    /// errors, an `Err`, or a panic after it recorded something.
    pub stopped: bool,
    /// Every diagnostic as rustc shows it on the toolchains of this build
    /// ([`Toolchain::of_this_build`]; 1.63 shows them as stable does)
    /// ([`Expansion::shown_by`]), in rustc's order.
    pub diagnostics: Vec<Reported>,
    run: Rc<Run>,
}

/// What the run recorded, from which each family's view is made.
#[derive(Debug)]
struct Run {
    records: Vec<Record>,
    position: Position,
    source: Option<Rc<Source>>,
    /// Where `proc_macro2` started the texts parsed during the run.
    start: Option<u32>,
    /// The kind of macro, from a fixture's invocation.
    kind: Option<MacroKind>,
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

    /// Every diagnostic that the run recorded, as the logic built it, in
    /// the order emitted: the same [`Diagnostic`]s as inside the macro, of
    /// both levels, each at the [`SpanRange`](crate::SpanRange) it was
    /// given (with the `span-locations` feature, its `start()` and `end()`
    /// read that range's lines and columns). Where rustc shows them, and
    /// which it shows, is [`diagnostics`](Expansion::diagnostics).
    ///
    /// ```
    /// use ravelin2::{test, Level};
    ///
    /// let input: proc_macro2::TokenStream = "old".parse().unwrap();
    /// let expansion = test::expand(|| {
    ///     ravelin2::warning!(&input, "`old` is deprecated").emit();
    ///     ravelin2::error!(&input, "no output"; help = "add one").emit();
    /// });
    /// let emitted = expansion.emitted();
    /// let levels: Vec<Level> = emitted.iter().map(|d| d.level()).collect();
    /// assert_eq!(levels, [Level::Warning, Level::Error]);
    /// assert_eq!(emitted[1].children()[0].message, "add one");
    /// # #[cfg(feature = "span-locations")]
    /// assert_eq!(
    ///     emitted[0].span_range().start(),
    ///     Some(ravelin2::LineColumn { line: 1, column: 1 }),
    /// );
    /// ```
    #[must_use]
    pub fn emitted(&self) -> Vec<Diagnostic<AnyLevel>> {
        self.run
            .records
            .iter()
            .cloned()
            .map(Diagnostic::recorded)
            .collect()
    }

    /// The diagnostics as rustc shows them on `toolchain`, in the order it
    /// prints them. Stable Rust and 1.63 show them alike.
    ///
    /// On stable Rust and 1.63, a help or note is text in its diagnostic's
    /// message, so that a `span_help` or `span_note` has no place of its
    /// own; a warning is a deprecation, underlined at its first token
    /// alone; every warning comes after every error, as rustc lints
    /// after it expands; and with `RAVELIN2_DROPPED_WARNINGS` set in the
    /// test's environment, each warning that stable Rust drops is an error
    /// with a note that says why, as the macro's output makes it. On nightly with the `nightly` feature, each is
    /// the compiler's own diagnostic, in the order emitted, except that an
    /// output that cannot be empty (an expression, a type, a pattern, an
    /// undeclared position) ends in the last error in its stable form,
    /// which rustc shows last.
    ///
    /// ```
    /// use ravelin2::test::{self, Toolchain};
    /// use ravelin2::OutputPosition;
    ///
    /// let input: proc_macro2::TokenStream = "old new".parse().unwrap();
    /// let mut tokens = input.clone().into_iter();
    /// let (old, new) = (tokens.next().unwrap(), tokens.next().unwrap());
    /// let expansion = test::expand(|| {
    ///     ravelin2::set_output_position(OutputPosition::Items);
    ///     ravelin2::warning!(&old, "`old` is deprecated").emit();
    ///     ravelin2::error!(&new, "`new` is unknown").emit();
    /// });
    /// let messages = |toolchain| -> Vec<String> {
    ///     expansion.shown_by(toolchain).iter().map(|d| d.message.clone()).collect()
    /// };
    /// assert_eq!(messages(Toolchain::Stable), ["`new` is unknown", "`old` is deprecated"]);
    /// assert_eq!(messages(Toolchain::Nightly), ["`old` is deprecated", "`new` is unknown"]);
    /// ```
    #[must_use]
    pub fn shown_by(&self, toolchain: Toolchain) -> Vec<Reported> {
        let run = &*self.run;
        let with_errors = run
            .records
            .iter()
            .any(|record| record.level == Level::Error);
        let spots = places::Spots {
            source: run.source.as_deref(),
            run_start: run.start,
        };
        match toolchain.family() {
            Family::Stable => {
                let records =
                    output::with_dropped_warnings_failing(run.records.clone(), run.position);
                let (errors, warnings): (Vec<&Record>, Vec<&Record>) = records
                    .iter()
                    .partition(|record| record.level == Level::Error);
                let from_macro = matches!(
                    run.position,
                    Position::Pattern | Position::Unknown | Position::UnknownNode
                );
                errors
                    .into_iter()
                    .chain(warnings)
                    .map(|record| {
                        let shown = self.shown_on_stable(record, with_errors, &spots);
                        Reported::stable(record, &spots, shown, from_macro)
                    })
                    .collect()
            }
            Family::Nightly => {
                let stand_in = self.nightly_stand_in();
                let mut shown: Vec<Reported> = run
                    .records
                    .iter()
                    .enumerate()
                    .filter(|(index, _)| Some(*index) != stand_in)
                    .map(|(_, record)| {
                        let shown = self.shown_on_stable(record, with_errors, &spots);
                        Reported::nightly(record, &spots, shown)
                    })
                    .collect();
                if let Some(index) = stand_in {
                    let from_macro = !matches!(run.position, Position::Expression | Position::Type);
                    shown.push(Reported::stable(
                        &run.records[index],
                        &spots,
                        true,
                        from_macro,
                    ));
                }
                shown
            }
        }
    }

    /// Whether stable Rust shows `record`: an error always; a warning where
    /// the output has room for it, and not at a derive's call site that
    /// rustc does not lint.
    fn shown_on_stable(
        &self,
        record: &Record,
        with_errors: bool,
        spots: &places::Spots<'_>,
    ) -> bool {
        record.level == Level::Error
            || (output::warning_dropped(self.run.position, with_errors).is_none()
                && !self.at_unlinted_call_site(record, spots))
    }

    /// Whether `record` is a derive's warning at its call site, where the
    /// run holds no token of the consumer's to lend it a hygiene that rustc
    /// lints: neither a place of its diagnostics nor a tree of its output.
    /// Only a fixture's invocation knows the kind.
    fn at_unlinted_call_site(&self, record: &Record, spots: &places::Spots<'_>) -> bool {
        let run = &*self.run;
        if run.kind != Some(MacroKind::Derive)
            || spots.place(record.range.first, record.range.first) != Place::CallSite
        {
            return false;
        }
        let is_consumers = |place: Place| matches!(place, Place::Range { .. });
        let in_diagnostics =
            output::hosts(run.records.iter()).any(|end| is_consumers(spots.place(end, end)));
        let in_output = self.output.clone().into_iter().any(|tree| {
            let end = crate::span_range::Place::Outside(tree.span());
            is_consumers(spots.place(end, end))
        });
        !(in_diagnostics || in_output)
    }

    /// Which error the nightly output holds in its stable form: the last,
    /// where the output has nothing else to stand for it.
    fn nightly_stand_in(&self) -> Option<usize> {
        let needs_one = match self.run.position {
            Position::Items => false,
            Position::Expression
            | Position::Type
            | Position::Pattern
            | Position::Unknown
            | Position::UnknownNode => self.output.is_empty(),
        };
        if !needs_one {
            return None;
        }
        self.run
            .records
            .iter()
            .rposition(|record| record.level == Level::Error)
    }
}

/// One diagnostic that the logic emitted, as rustc shows it.
///
/// Its `Display` is `LEVEL at PLACE: MESSAGE`, then a line for each help
/// or note, `  = help: TEXT`, or `  = help at PLACE: TEXT` for one with a
/// place of its own (`span_help` with the `nightly` feature); `at PLACE`
/// is left out where the place is unknown. A warning that stable Rust
/// drops says so: `warning at 2:5..2:9 (not shown on stable Rust): MESSAGE`.
#[derive(Clone, Debug, PartialEq, Eq)]
#[non_exhaustive]
pub struct Reported {
    /// An error or a warning.
    pub level: Level,
    /// The message, without its helps and notes.
    pub message: String,
    /// Where rustc underlines it.
    pub at: Place,
    /// Its helps and notes, in order, each at the place rustc shows it:
    /// `None` for a plain help or note, and on stable Rust and 1.63.
    pub children: Vec<Child<Place>>,
    /// Whether rustc shows it without the `nightly` feature: an error
    /// always; a warning where the output has room for it (see the crate's
    /// documentation on warnings).
    pub shown_on_stable: bool,
    /// Whether rustc adds a note that it originates in the macro: for the
    /// forms whose tokens take the macro's hygiene, and for a diagnostic
    /// at the call site.
    pub from_the_macro: bool,
    /// Whether its helps and notes are text in its message, as on stable
    /// Rust, rather than the compiler's own.
    pub children_in_text: bool,
}

impl Reported {
    fn stable(
        record: &Record,
        spots: &places::Spots<'_>,
        shown: bool,
        from_macro: bool,
    ) -> Reported {
        let at = match record.level {
            // A warning's lint is at the use of its macro, the first span.
            Level::Warning => spots.place(record.range.first, record.range.first),
            Level::Error => spots.place(record.range.first, record.range.last),
        };
        Reported {
            level: record.level,
            message: record.message.clone(),
            at,
            children: children(record, |_| None),
            shown_on_stable: shown,
            from_the_macro: from_macro || at == Place::CallSite,
            children_in_text: true,
        }
    }

    fn nightly(record: &Record, spots: &places::Spots<'_>, shown: bool) -> Reported {
        let at = spots.place(record.range.first, record.range.last);
        Reported {
            level: record.level,
            message: record.message.clone(),
            at,
            children: children(record, |range| Some(spots.place(range.first, range.last))),
            shown_on_stable: shown,
            from_the_macro: at == Place::CallSite,
            children_in_text: false,
        }
    }

    /// The message as rustc gives it: on stable Rust with its helps and
    /// notes in its text, as in rustc's JSON output.
    ///
    /// ```
    /// use ravelin2::test::{self, Toolchain};
    ///
    /// let input: proc_macro2::TokenStream = "x".parse().unwrap();
    /// let expansion = test::expand(|| {
    ///     ravelin2::set_output_position(ravelin2::OutputPosition::Items);
    ///     ravelin2::error!(&input, "unknown `x`"; help = "remove it").emit();
    /// });
    /// let stable = &expansion.shown_by(Toolchain::Stable)[0];
    /// assert_eq!(stable.rustc_message(), "unknown `x`\n\n  = help: remove it");
    /// let nightly = &expansion.shown_by(Toolchain::Nightly)[0];
    /// assert_eq!(nightly.rustc_message(), "unknown `x`");
    /// ```
    #[must_use]
    pub fn rustc_message(&self) -> String {
        if !self.children_in_text {
            return self.message.clone();
        }
        let record = Record {
            level: self.level,
            range: crate::span_range::SpanRange::call_site(),
            message: self.message.clone(),
            children: self
                .children
                .iter()
                .map(|child| Child {
                    kind: child.kind,
                    message: child.message.clone(),
                    at: None,
                })
                .collect(),
        };
        output::stable_text(&record)
    }
}

fn children(
    record: &Record,
    place: impl Fn(crate::span_range::SpanRange) -> Option<Place>,
) -> Vec<Child<Place>> {
    record
        .children
        .iter()
        .map(|child| Child {
            kind: child.kind,
            message: child.message.clone(),
            at: child.at.and_then(&place),
        })
        .collect()
}

impl fmt::Display for Reported {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(formatter, "{}", self.level)?;
        write_place(formatter, self.at)?;
        if !self.shown_on_stable {
            formatter.write_str(" (not shown on stable Rust)")?;
        }
        write!(formatter, ": {}", self.message)?;
        for child in &self.children {
            // `help: TEXT`, or `help at PLACE: TEXT`.
            write!(formatter, "\n  = {}", child.kind)?;
            if let Some(at) = child.at {
                write_place(formatter, at)?;
            }
            write!(formatter, ": {}", child.message)?;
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
    /// in the text that the tokens were parsed from. `start` and `end` are
    /// columns, as `proc_macro2`'s `Span::start` and `Span::end` count them:
    /// `end` is just after the last character, where a
    /// [`SpanRange`](crate::SpanRange)'s `first` and `last` are tokens, the
    /// last one included.
    Range {
        /// The line and column of its first character.
        start: LineColumn,
        /// The line and the column just after its last character.
        end: LineColumn,
    },
    /// The macro's call site, as from
    /// [`SpanRange::call_site`](crate::SpanRange::call_site), or a token
    /// made without a place of its own, as `quote!` makes them.
    CallSite,
    /// Not known: without the `span-locations` feature.
    Unknown,
}

impl fmt::Display for Place {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Place::Range { start, end } => write!(formatter, "{start}..{end}"),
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
