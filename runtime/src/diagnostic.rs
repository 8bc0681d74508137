//! The diagnostic and its builder: what a macro reports, and where. Its
//! level is part of its type, so that only an error can stop the macro
//! or become an `Error`.

use crate::closest::closest_match;
use crate::record::{Child, ChildKind, Level, Record};
use crate::scope;
use crate::span_range::{SpanRange, ToSpanRange};
use std::fmt;
use std::marker::PhantomData;

/// [`Level::Error`] as a type: `Diagnostic` alone means
/// `Diagnostic<ErrorLevel>`, an error, which can stop the macro or become
/// an [`Error`](crate::Error).
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub enum ErrorLevel {}

/// [`Level::Warning`] as a type: `Diagnostic<WarningLevel>`, a warning,
/// which stops nothing and fails nothing.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub enum WarningLevel {}

/// A [`Level`] as a type, so that a diagnostic's level is known where it is
/// built and decides what it can do: only an error has
/// [`abort`](Diagnostic::abort). Implemented by [`ErrorLevel`] and
/// [`WarningLevel`] only.
pub trait LevelMarker: private::Sealed {
    /// The level that the type stands for.
    const LEVEL: Level;
}

impl LevelMarker for ErrorLevel {
    const LEVEL: Level = Level::Error;
}

impl LevelMarker for WarningLevel {
    const LEVEL: Level = Level::Warning;
}

mod private {
    pub trait Sealed {}
    impl Sealed for super::ErrorLevel {}
    impl Sealed for super::WarningLevel {}
}

/// A message for the user of the macro, at their tokens: an error (plain
/// `Diagnostic`) or a warning (`Diagnostic<WarningLevel>`).
///
/// Build one with [`Diagnostic::error`] or [`Diagnostic::warning`] (or the
/// [`error!`](crate::error!) and [`warning!`](crate::warning!) macros), add
/// helps and notes, then [`emit`](Diagnostic::emit) it, and the macro goes
/// on; an error can also [`abort`](Diagnostic::abort), and the macro stops,
/// or become an [`Error`](crate::Error), the value that `?` carries. A
/// diagnostic that is neither emitted nor used is dropped, and the compiler
/// warns about the unused value.
///
/// ```no_run
/// # extern crate proc_macro;
/// use proc_macro::{TokenStream, TokenTree};
/// use ravelin2::Diagnostic;
///
/// fn check_names(input: TokenStream) {
///     for tree in input {
///         if let TokenTree::Literal(literal) = &tree {
///             Diagnostic::error(literal, "expected a name, found a literal")
///                 .help("names are identifiers, such as `width`")
///                 .emit();
///         }
///     }
/// }
/// ```
///
/// Its `Display` form is the message alone. Calling `emit` or `abort`
/// outside a macro run by [`entry_point`](crate::entry_point) panics: put
/// `#[ravelin]` on the macro's entry function.
///
/// A `Diagnostic` is neither `Send` nor `Sync`, because the compiler's
/// [`Span`](proc_macro::Span)s in it are not: they are handles into the
/// compiler's state for the macro running on this thread. Diagnostics are
/// reported from that thread; a thread that the macro spawns can send its
/// messages back as text.
#[must_use = "a diagnostic does nothing until it is emitted with `.emit()` or aborted with `.abort()`"]
pub struct Diagnostic<L = ErrorLevel> {
    pub(crate) record: Record,
    level: PhantomData<L>,
}

impl<L> Clone for Diagnostic<L> {
    fn clone(&self) -> Diagnostic<L> {
        Diagnostic {
            record: self.record.clone(),
            level: PhantomData,
        }
    }
}

impl<L> fmt::Debug for Diagnostic<L> {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter
            .debug_struct("Diagnostic")
            .field("level", &self.record.level)
            .field("range", &self.record.range)
            .field("message", &self.record.message)
            .field("children", &self.record.children)
            .finish()
    }
}

impl<L> fmt::Display for Diagnostic<L> {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str(&self.record.message)
    }
}

impl std::error::Error for Diagnostic {}

impl<L: LevelMarker> Diagnostic<L> {
    // By value, as every place is taken: a token, or a reference to one.
    #[allow(clippy::needless_pass_by_value)]
    fn at(at: impl ToSpanRange, message: String) -> Diagnostic<L> {
        Diagnostic {
            record: Record {
                level: L::LEVEL,
                range: at.span_range(),
                message,
                children: Vec::new(),
            },
            level: PhantomData,
        }
    }
}

impl Diagnostic {
    /// An error at `at`: the build fails, and rustc shows `message` there,
    /// underlining from the first span of `at` to its last.
    ///
    /// ```no_run
    /// # extern crate proc_macro;
    /// use proc_macro::Ident;
    /// use ravelin2::Diagnostic;
    ///
    /// fn reject(name: &Ident) {
    ///     Diagnostic::error(name, format!("unknown option `{}`", name)).emit();
    /// }
    /// ```
    pub fn error(at: impl ToSpanRange, message: impl Into<String>) -> Diagnostic {
        Diagnostic::at(at, message.into())
    }

    /// Records the error and stops the macro here: nothing after this call
    /// runs. The macro's output is its fallback (see
    /// [`set_fallback`](crate::set_fallback)) followed by every error
    /// recorded. No panic message is printed; the user sees only the errors.
    ///
    /// It stops the macro by unwinding to its `entry_point`. Where that
    /// cannot work, it prints the run's errors and the reason on stderr and
    /// stops the compiler (`SIGABRT`): in a `Drop` that runs while the
    /// thread unwinds already (use [`emit`](Diagnostic::emit) there, or
    /// call a helper under `#[ravelin(allow_not_macro)]`, whose abort stops
    /// only the helper), and in a build with `-C panic=abort`.
    ///
    /// # Panics
    ///
    /// Outside a macro run by [`entry_point`](crate::entry_point): put
    /// `#[ravelin]` on the macro's entry function.
    ///
    /// ```no_run
    /// # extern crate proc_macro;
    /// use proc_macro::{TokenStream, TokenTree, Ident};
    /// use ravelin2::Diagnostic;
    ///
    /// fn name(input: TokenStream) -> Ident {
    ///     match input.into_iter().next() {
    ///         Some(TokenTree::Ident(name)) => name,
    ///         Some(other) => Diagnostic::error(other, "expected a name").abort(),
    ///         None => Diagnostic::error(ravelin2::SpanRange::call_site(), "missing name").abort(),
    ///     }
    /// }
    /// ```
    pub fn abort(self) -> ! {
        scope::record(self.record, "Diagnostic::abort");
        scope::stop("Diagnostic::abort")
    }
}

impl Diagnostic<WarningLevel> {
    /// A warning at `at`. It does not fail the build, unless the consumer
    /// denies warnings.
    ///
    /// With the `nightly` feature it is a real compiler warning with its
    /// helps and notes, in any position. On stable Rust there is no warning
    /// API, so it is shown as a deprecation warning, ``use of deprecated
    /// macro `warning`: MESSAGE``, at the first span of `at`, with the helps
    /// and notes in the message text. Where it shows, where it is dropped,
    /// and how the consumer's lint levels treat it: [`OutputPosition`'s
    /// docs](crate::OutputPosition#warnings-on-stable-rust).
    ///
    /// ```no_run
    /// # extern crate proc_macro;
    /// use proc_macro::TokenTree;
    /// use ravelin2::{Diagnostic, OutputPosition};
    ///
    /// fn legacy(option: &TokenTree) {
    ///     ravelin2::set_output_position(OutputPosition::Items);
    ///     Diagnostic::warning(option, "`legacy` is ignored").emit();
    /// }
    /// ```
    pub fn warning(at: impl ToSpanRange, message: impl Into<String>) -> Diagnostic<WarningLevel> {
        Diagnostic::at(at, message.into())
    }
}

// Every level, `AnyLevel` too: each diagnostic's level is in its record.
impl<L> Diagnostic<L> {
    /// Adds a help: advice on how to fix the problem.
    ///
    /// On stable Rust it is appended to the message, after a blank line, as
    /// `  = help: MESSAGE`; with the `nightly` feature it is a real help.
    ///
    /// ```no_run
    /// use ravelin2::{Diagnostic, SpanRange};
    ///
    /// Diagnostic::error(SpanRange::call_site(), "missing name")
    ///     .help("write `name = \"...\"`")
    ///     .emit();
    /// ```
    pub fn help(self, message: impl Into<String>) -> Diagnostic<L> {
        self.child(ChildKind::Help, None, message.into())
    }

    /// Adds a note: background on the problem.
    ///
    /// On stable Rust it is appended to the message as `  = note: MESSAGE`;
    /// with the `nightly` feature it is a real note.
    ///
    /// ```no_run
    /// use ravelin2::{Diagnostic, SpanRange};
    ///
    /// Diagnostic::error(SpanRange::call_site(), "duplicate field")
    ///     .note("each field may appear once")
    ///     .emit();
    /// ```
    pub fn note(self, message: impl Into<String>) -> Diagnostic<L> {
        self.child(ChildKind::Note, None, message.into())
    }

    /// Adds a help that points at other tokens, such as where a fix goes.
    ///
    /// With the `nightly` feature rustc shows it at `at`. On stable Rust a
    /// diagnostic has only one place, so this is the same as
    /// [`help`](Diagnostic::help): the text is kept and `at` is not shown.
    ///
    /// ```no_run
    /// # extern crate proc_macro;
    /// use proc_macro::Ident;
    /// use ravelin2::Diagnostic;
    ///
    /// fn duplicate(first: &Ident, second: &Ident) {
    ///     Diagnostic::error(second, format!("`{}` is set twice", second))
    ///         .span_help(first, "remove one of them")
    ///         .emit();
    /// }
    /// ```
    // By value, as every place is taken: a token, or a reference to one.
    #[allow(clippy::needless_pass_by_value)]
    pub fn span_help(self, at: impl ToSpanRange, message: impl Into<String>) -> Diagnostic<L> {
        self.child(ChildKind::Help, Some(at.span_range()), message.into())
    }

    /// Adds a note that points at other tokens, such as an earlier
    /// definition.
    ///
    /// With the `nightly` feature rustc shows it at `at`; on stable Rust it
    /// is the same as [`note`](Diagnostic::note).
    ///
    /// ```no_run
    /// # extern crate proc_macro;
    /// use proc_macro::Ident;
    /// use ravelin2::Diagnostic;
    ///
    /// fn duplicate(first: &Ident, second: &Ident) {
    ///     Diagnostic::error(second, format!("`{}` is set twice", second))
    ///         .span_note(first, "first set here")
    ///         .emit();
    /// }
    /// ```
    // By value, as every place is taken: a token, or a reference to one.
    #[allow(clippy::needless_pass_by_value)]
    pub fn span_note(self, at: impl ToSpanRange, message: impl Into<String>) -> Diagnostic<L> {
        self.child(ChildKind::Note, Some(at.span_range()), message.into())
    }

    /// Adds the help ``did you mean `CANDIDATE`?`` when one of `candidates`
    /// is close enough to the misspelt `name` (see [`closest_match`]);
    /// otherwise changes nothing.
    ///
    /// ```no_run
    /// # extern crate proc_macro;
    /// use proc_macro::Ident;
    ///
    /// fn unknown(option: &Ident) {
    ///     let name = option.to_string();
    ///     // For `#[my_macro(skp)]`: "did you mean `skip`?"
    ///     ravelin2::error!(option, "unknown option `{}`", name)
    ///         .help_did_you_mean(&name, ["skip", "rename"])
    ///         .emit();
    /// }
    /// ```
    pub fn help_did_you_mean<'a>(
        self,
        name: &str,
        candidates: impl IntoIterator<Item = &'a str>,
    ) -> Diagnostic<L> {
        match closest_match(name, candidates) {
            Some(candidate) => self.help(format!("did you mean `{candidate}`?")),
            None => self,
        }
    }

    fn child(
        mut self,
        kind: ChildKind,
        range: Option<SpanRange>,
        message: String,
    ) -> Diagnostic<L> {
        self.record.children.push(Child {
            kind,
            message,
            at: range,
        });
        self
    }

    /// Its level, as a value.
    ///
    /// ```no_run
    /// use ravelin2::{Level, SpanRange};
    ///
    /// let warning = ravelin2::warning!(SpanRange::call_site(), "unused option");
    /// assert_eq!(warning.level(), Level::Warning);
    /// # warning.emit();
    /// ```
    #[must_use]
    pub fn level(&self) -> Level {
        self.record.level
    }

    /// The main message, without helps and notes.
    ///
    /// ```no_run
    /// use ravelin2::{Diagnostic, SpanRange};
    ///
    /// let error = Diagnostic::error(SpanRange::call_site(), "no input").help("add one");
    /// assert_eq!(error.message(), "no input");
    /// # error.emit();
    /// ```
    #[must_use]
    pub fn message(&self) -> &str {
        &self.record.message
    }

    /// Where it points.
    ///
    /// ```no_run
    /// use ravelin2::{Diagnostic, SpanRange};
    ///
    /// let error = Diagnostic::error(SpanRange::call_site(), "no input");
    /// let at: SpanRange = error.span_range();
    /// # error.emit();
    /// ```
    #[must_use]
    pub fn span_range(&self) -> SpanRange {
        self.record.range
    }

    /// Its helps and notes, in the order added.
    ///
    /// ```no_run
    /// use ravelin2::{ChildKind, Diagnostic, SpanRange};
    ///
    /// let error = Diagnostic::error(SpanRange::call_site(), "no input")
    ///     .help("add a name")
    ///     .note("it names the type");
    /// let kinds: Vec<ChildKind> = error.children().iter().map(|child| child.kind).collect();
    /// assert_eq!(kinds, [ChildKind::Help, ChildKind::Note]);
    /// # error.emit();
    /// ```
    #[must_use]
    pub fn children(&self) -> &[Child] {
        &self.record.children
    }

    /// Records the diagnostic; the macro goes on. Every diagnostic recorded
    /// is reported when the macro returns, in the order emitted.
    ///
    /// # Panics
    ///
    /// Outside a macro run by [`entry_point`](crate::entry_point): put
    /// `#[ravelin]` on the macro's entry function.
    ///
    /// ```no_run
    /// # extern crate proc_macro;
    /// use proc_macro::{TokenStream, TokenTree};
    /// use ravelin2::Diagnostic;
    ///
    /// fn no_literals(input: TokenStream) {
    ///     for tree in input {
    ///         if let TokenTree::Literal(literal) = tree {
    ///             Diagnostic::error(literal, "unexpected literal").emit();
    ///         }
    ///     }
    /// }
    /// ```
    pub fn emit(self) {
        scope::record(self.record, "Diagnostic::emit");
    }
}

/// Stops the macro now if it has emitted an error, as
/// [`Diagnostic::abort`] does; otherwise does nothing. Warnings do not count.
/// Inside a helper that has an [`entry_point`](crate::entry_point) of its
/// own, only the errors emitted by that helper count. It takes the same time
/// however many diagnostics there are.
///
/// In a `Drop` that runs while the thread unwinds, it returns: the macro is
/// stopping already, and its errors are reported. In a helper under
/// `#[ravelin(allow_not_macro)]` that such a `Drop` called, it stops the
/// helper, as anywhere else.
///
/// # Panics
///
/// Outside a macro run by [`entry_point`](crate::entry_point): put
/// `#[ravelin]` on the macro's entry function.
///
/// ```no_run
/// # extern crate proc_macro;
/// use proc_macro::{TokenStream, TokenTree};
/// use ravelin2::Diagnostic;
///
/// fn expand(input: TokenStream) -> TokenStream {
///     for tree in input.clone() {
///         if let TokenTree::Literal(literal) = tree {
///             Diagnostic::error(literal, "unexpected literal").emit();
///         }
///     }
///     // Every literal is reported, and none of the code below runs.
///     ravelin2::abort_if_errors();
///     input
/// }
/// ```
pub fn abort_if_errors() {
    // In a `Drop` while the run unwinds, the run is stopping already; a
    // second unwind would crash the compiler.
    if scope::has_errors("abort_if_errors") && scope::can_unwind() {
        scope::stop("abort_if_errors")
    }
}

/// Either level, known only as a value: a `Diagnostic<AnyLevel>` is an
/// error or a warning, so that one `Vec` holds both, in the order they
/// were made. Any diagnostic converts into one with `into()`; it keeps its
/// [`level`](Diagnostic::level), and [`emit`](Diagnostic::emit) reports it
/// at that level. It cannot [`abort`](Diagnostic::abort): only a
/// diagnostic known to be an error stops the macro.
///
/// ```no_run
/// use ravelin2::{AnyLevel, Diagnostic, Level, SpanRange};
///
/// let found: Vec<Diagnostic<AnyLevel>> = vec![
///     Diagnostic::warning(SpanRange::call_site(), "`legacy` is ignored").into(),
///     Diagnostic::error(SpanRange::call_site(), "missing name").into(),
/// ];
/// let levels: Vec<Level> = found.iter().map(Diagnostic::level).collect();
/// assert_eq!(levels, [Level::Warning, Level::Error]);
/// found.into_iter().for_each(Diagnostic::emit);
/// ```
///
/// ```compile_fail,E0599
/// use ravelin2::{AnyLevel, Diagnostic, SpanRange};
///
/// let either: Diagnostic<AnyLevel> = Diagnostic::error(SpanRange::call_site(), "no").into();
/// either.abort();
/// ```
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub enum AnyLevel {}

impl<L: LevelMarker> From<Diagnostic<L>> for Diagnostic<AnyLevel> {
    fn from(diagnostic: Diagnostic<L>) -> Diagnostic<AnyLevel> {
        Diagnostic {
            record: diagnostic.record,
            level: PhantomData,
        }
    }
}

#[cfg(feature = "proc-macro2")]
impl Diagnostic<AnyLevel> {
    /// A diagnostic that a run recorded, as it was emitted.
    #[cfg(feature = "test")]
    pub(crate) fn recorded(record: Record) -> Diagnostic<AnyLevel> {
        Diagnostic {
            record,
            level: PhantomData,
        }
    }
}
