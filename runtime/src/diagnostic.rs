//! The diagnostic and its builder: what a macro reports, and where.

use crate::as_span_range::AsSpanRange;
use crate::scope;
use crate::span_range::SpanRange;

/// How serious a [`Diagnostic`] is.
///
/// ```no_run
/// use ravelin2::{Diagnostic, Level, SpanRange};
///
/// let warning = Diagnostic::warning(SpanRange::call_site(), "unused option");
/// assert_eq!(warning.level(), Level::Warning);
/// # warning.emit();
/// ```
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
#[non_exhaustive]
pub enum Level {
    /// The macro failed: the build fails with this message.
    Error,
    /// The macro worked, but something deserves a look. The build goes on,
    /// unless the consumer denies warnings.
    ///
    /// There is no stable way to show a warning from a procedural macro;
    /// see [`Diagnostic::warning`] for what happens without the `nightly`
    /// feature.
    Warning,
}

/// Whether a sub-diagnostic is a help or a note.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub(crate) enum ChildKind {
    Help,
    Note,
}

/// A help or note attached to a [`Diagnostic`], with its own span or none.
#[derive(Debug)]
pub(crate) struct Child {
    pub(crate) kind: ChildKind,
    // Only the compiler's diagnostic API can show it.
    #[cfg_attr(not(feature = "nightly"), allow(dead_code))]
    pub(crate) range: Option<SpanRange>,
    pub(crate) message: String,
}

/// A message for the user of the macro, at their tokens.
///
/// Build one with [`Diagnostic::error`] or [`Diagnostic::warning`] (or the
/// [`error!`](crate::error!) and [`warning!`](crate::warning!) macros), add
/// helps and notes, then either [`emit`](Diagnostic::emit) it, and the macro
/// goes on, or [`abort`](Diagnostic::abort) with it, and the macro stops.
/// A diagnostic that is neither emitted nor aborted with is dropped, and
/// the compiler warns about the unused value.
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
/// Calling `emit` or `abort` outside a macro run by
/// [`entry_point`](crate::entry_point) panics: put `#[ravelin]` on the
/// macro's entry function.
///
/// A `Diagnostic` is neither `Send` nor `Sync`, because the compiler's
/// [`Span`](proc_macro::Span)s in it are not: they are handles into the
/// compiler's state for the macro running on this thread. Diagnostics are
/// reported from that thread; a thread that the macro spawns can send its
/// messages back as text.
#[must_use = "a diagnostic does nothing until it is emitted with `.emit()` or aborted with `.abort()`"]
#[derive(Debug)]
pub struct Diagnostic {
    pub(crate) level: Level,
    pub(crate) range: SpanRange,
    pub(crate) message: String,
    pub(crate) children: Vec<Child>,
}

impl Diagnostic {
    /// A diagnostic of `level` at `at`.
    ///
    /// ```no_run
    /// use ravelin2::{Diagnostic, Level, SpanRange};
    ///
    /// Diagnostic::new(Level::Error, SpanRange::call_site(), "no input").emit();
    /// ```
    // By value, as every place is taken: a token, or a reference to one.
    #[allow(clippy::needless_pass_by_value)]
    pub fn new<Via>(
        level: Level,
        at: impl AsSpanRange<Via>,
        message: impl Into<String>,
    ) -> Diagnostic {
        Diagnostic {
            level,
            range: at.as_span_range(),
            message: message.into(),
            children: Vec::new(),
        }
    }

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
    pub fn error<Via>(at: impl AsSpanRange<Via>, message: impl Into<String>) -> Diagnostic {
        Diagnostic::new(Level::Error, at, message)
    }

    /// A warning at `at`. It does not fail the build, unless the consumer
    /// denies warnings.
    ///
    /// With the `nightly` feature it is a real compiler warning with its
    /// helps and notes, in any position. On stable Rust there is no warning
    /// API, so it is shown as a deprecation warning, ``use of deprecated
    /// macro `warning`: MESSAGE``, at the first span of `at`, with the helps
    /// and notes in the message text. That takes a few items in the output,
    /// so it shows only where items fit and change nothing: when the macro
    /// declared [`item_output`](crate::item_output), or
    /// [`expression_output`](crate::expression_output) and the output has
    /// errors too (without errors, the block holding the items would make a
    /// value of an expression that may be a place, as in `my_macro!(v)[0] =
    /// 1`). Elsewhere it is dropped.
    ///
    /// Being the `deprecated` lint, it follows the consumer's lint levels:
    /// `-D warnings`, `#![deny(warnings)]` or `#![deny(deprecated)]` make it
    /// an error, and `#![allow(deprecated)]` hides it. rustc shows no lint
    /// at a span that a derive or an attribute made, such as
    /// [`SpanRange::call_site`](crate::SpanRange::call_site) there; point it
    /// at the consumer's tokens.
    ///
    /// ```no_run
    /// # extern crate proc_macro;
    /// use proc_macro::TokenTree;
    /// use ravelin2::Diagnostic;
    ///
    /// fn legacy(option: &TokenTree) {
    ///     ravelin2::item_output();
    ///     Diagnostic::warning(option, "`legacy` is ignored").emit();
    /// }
    /// ```
    pub fn warning<Via>(at: impl AsSpanRange<Via>, message: impl Into<String>) -> Diagnostic {
        Diagnostic::new(Level::Warning, at, message)
    }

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
    pub fn help(self, message: impl Into<String>) -> Diagnostic {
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
    pub fn note(self, message: impl Into<String>) -> Diagnostic {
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
    pub fn span_help<Via>(
        self,
        at: impl AsSpanRange<Via>,
        message: impl Into<String>,
    ) -> Diagnostic {
        self.child(ChildKind::Help, Some(at.as_span_range()), message.into())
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
    pub fn span_note<Via>(
        self,
        at: impl AsSpanRange<Via>,
        message: impl Into<String>,
    ) -> Diagnostic {
        self.child(ChildKind::Note, Some(at.as_span_range()), message.into())
    }

    fn child(mut self, kind: ChildKind, range: Option<SpanRange>, message: String) -> Diagnostic {
        self.children.push(Child {
            kind,
            range,
            message,
        });
        self
    }

    /// The level it was made with.
    ///
    /// ```no_run
    /// use ravelin2::{Diagnostic, Level, SpanRange};
    ///
    /// let error = Diagnostic::error(SpanRange::call_site(), "no input");
    /// assert_eq!(error.level(), Level::Error);
    /// # error.emit();
    /// ```
    #[must_use]
    pub fn level(&self) -> Level {
        self.level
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
        &self.message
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
        self.range
    }

    /// Records the diagnostic; the macro goes on. Every error recorded is
    /// reported when the macro returns, in the order emitted.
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
        scope::record(self, "Diagnostic::emit");
    }

    /// Records the diagnostic and stops the macro here: nothing after this
    /// call runs. The macro's output is its fallback (see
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
    /// `#[ravelin]` on the macro's entry function. And when the run has no
    /// error, not even this diagnostic, which is then a warning: the macro
    /// would stop and the build go on as if it had worked. The run reports
    /// that panic at the macro's call, after the warning.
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
        scope::record(self, "Diagnostic::abort");
        scope::stop("Diagnostic::abort")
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
