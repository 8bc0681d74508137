//! `Error`: one or more error diagnostics as a value, what `?` carries in a
//! macro's body, that goes across threads as syn's does, and the
//! conversions from syn's and darling's errors.

use crate::compile_errors;
use crate::diagnostic::Diagnostic;
use crate::output_position::{OutputPosition, Position};
use crate::record::Record;
use crate::render;
use crate::scope;
use crate::span_range::ToSpanRange;
use proc_macro::TokenStream;
use std::fmt;
use std::thread::ThreadId;

/// One or more errors, each a [`Diagnostic`] at its own tokens: the error
/// type of [`try_expand`](crate::try_expand)'s body, so that `?` takes it.
///
/// It holds errors only, never a warning, and never none: it comes from an
/// error [`Diagnostic`] (`From`, or `FromIterator` for several) and, with
/// the `syn-1` and `darling-0_14` features, from `syn::Error` and
/// `darling::Error`, each message of a combined error kept at its own whole
/// range. Any other library's errors (syn 2 and 3 among them) come in
/// through [`Error::from_compile_errors`].
///
/// Like `syn::Error`, it is a value: `Clone`, `Debug`, `Display` (its
/// messages, one a line) and `std::error::Error`, `Send` and `Sync`, and
/// it iterates over its diagnostics. It goes into a
/// `Box<dyn std::error::Error + Send + Sync>` and across threads; its
/// spans, handles into the compiler's state for the macro that made them,
/// are read only on the thread that made them (see
/// [`Error::diagnostics`]), while its messages read anywhere.
///
/// ```no_run
/// use ravelin2::{Error, SpanRange};
///
/// let mut errors = Error::from(ravelin2::error!(SpanRange::call_site(), "first"));
/// errors.combine(ravelin2::error!(SpanRange::call_site(), "second").into());
/// assert_eq!(errors.to_string(), "first\nsecond");
/// errors.emit();
/// ```
#[must_use = "an error does nothing until it is emitted with `.emit()`, aborted with `.abort()` or returned"]
#[derive(Clone)]
pub struct Error {
    /// Never empty.
    diagnostics: Vec<Diagnostic>,
    /// The thread that made each diagnostic, the only one that may read
    /// its spans.
    threads: Vec<ThreadId>,
}

// SAFETY: a diagnostic holds strings and span ranges, whose places are
// handles (the compiler's spans, or proc_macro2's own) with no destructor,
// so moving, cloning and dropping them on any thread touches no handle.
// Every read of a span goes through `Error::local`, which gives the
// diagnostics only on the thread that made each of them, as syn keeps its
// spans.
#[allow(unsafe_code)]
unsafe impl Send for Error {}
// SAFETY: as for `Send`: a shared `Error` hands out its messages on any
// thread and its spans only on their own.
#[allow(unsafe_code)]
unsafe impl Sync for Error {}

impl Error {
    /// An error at `at`, as `syn::Error::new` makes one: the value that `?`
    /// carries, to return, [`combine`](Error::combine) or
    /// [`abort`](Error::abort) with.
    ///
    /// ```no_run
    /// # extern crate proc_macro;
    /// use proc_macro::Ident;
    /// use ravelin2::Error;
    ///
    /// fn no_underscore(name: &Ident) -> Result<(), Error> {
    ///     if name.to_string().starts_with('_') {
    ///         return Err(Error::new(name, "a name here cannot start with `_`"));
    ///     }
    ///     Ok(())
    /// }
    /// ```
    pub fn new(at: impl ToSpanRange, message: impl Into<String>) -> Error {
        Error::from(Diagnostic::error(at, message))
    }

    fn of(diagnostics: Vec<Diagnostic>) -> Error {
        let thread = std::thread::current().id();
        Error {
            threads: vec![thread; diagnostics.len()],
            diagnostics,
        }
    }

    /// Its diagnostics, on the thread that made them; a panic naming
    /// `caller` on any other.
    fn local(&self, caller: &str) -> &[Diagnostic] {
        let thread = std::thread::current().id();
        if self.threads.iter().any(|made_on| *made_on != thread) {
            on_another_thread(caller);
        }
        &self.diagnostics
    }

    /// Whether every span of it was made on this thread.
    fn is_local(&self) -> bool {
        let thread = std::thread::current().id();
        self.threads.iter().all(|made_on| *made_on == thread)
    }

    /// The errors in a stream of `compile_error!` invocations, one for each,
    /// at the range from its first token to its last: what
    /// `syn::Error::to_compile_error` (syn 1, 2 and 3) and darling's
    /// `write_errors` produce. It needs no feature.
    ///
    /// Each invocation is `compile_error!`, optionally behind `::core::` or
    /// `::std::` (or either without the leading `::`), with a string literal
    /// in any delimiters and an optional `;` after: syn 2 and 3 write
    /// `::core::compile_error! { "..." }`, syn 1 `compile_error! { "..." }`.
    ///
    /// ```no_run
    /// # extern crate proc_macro;
    /// # #[cfg(feature = "darling-0_14")]
    /// # extern crate syn1 as syn;
    /// # #[cfg(feature = "darling-0_14")]
    /// # fn parse(input: proc_macro::TokenStream) -> Result<syn::DeriveInput, ravelin2::Error> {
    /// // syn 2 or 3
    /// let input: syn::DeriveInput = syn::parse(input)
    ///     .map_err(|error| ravelin2::Error::from_compile_errors(error.to_compile_error().into()))?;
    /// # Ok(input)
    /// # }
    /// # fn main() {}
    /// ```
    ///
    /// (The suite compiles that example against syn 1, with the
    /// `darling-0_14` feature: syn 2's `parse` and `to_compile_error` are
    /// the same calls.)
    ///
    /// # Panics
    ///
    /// When `tokens` hold anything other than such invocations, or none,
    /// so that no error is lost without a word.
    pub fn from_compile_errors(tokens: TokenStream) -> Error {
        let diagnostics = compile_errors::diagnostics::<proc_macro::TokenTree>(tokens);
        assert!(
            !diagnostics.is_empty(),
            "ravelin2::Error::from_compile_errors: expected `compile_error!(\"...\")`, found \
             nothing"
        );
        Error::of(diagnostics)
    }

    /// [`Error::from_compile_errors`] for a `proc_macro2` stream, such as
    /// syn 2's `to_compile_error()` as it is, inside a macro and outside
    /// the compiler alike (in a unit test, under
    /// [`test::expand`](crate::test::expand)). With the `proc-macro2`
    /// feature.
    ///
    /// ```
    /// let tokens: proc_macro2::TokenStream =
    ///     r#"::core::compile_error! { "expected `,`" }"#.parse().unwrap();
    /// let error = ravelin2::Error::from_compile_errors2(tokens);
    /// assert_eq!(error.to_string(), "expected `,`");
    /// ```
    ///
    /// # Panics
    ///
    /// As [`Error::from_compile_errors`]: when `tokens` hold anything other
    /// than `compile_error!` invocations, or none.
    #[cfg(feature = "proc-macro2")]
    pub fn from_compile_errors2(tokens: proc_macro2::TokenStream) -> Error {
        if proc_macro::is_available() {
            return Error::from_compile_errors(tokens.into());
        }
        let diagnostics = compile_errors::diagnostics::<proc_macro2::TokenTree>(tokens);
        assert!(
            !diagnostics.is_empty(),
            "ravelin2::Error::from_compile_errors2: expected `compile_error!(\"...\")`, found \
             nothing"
        );
        Error::of(diagnostics)
    }

    /// Adds the errors of `other` after those of `self`.
    ///
    /// ```no_run
    /// use ravelin2::{Error, SpanRange};
    ///
    /// let mut errors = Error::from(ravelin2::error!(SpanRange::call_site(), "first"));
    /// errors.combine(Error::from(ravelin2::error!(SpanRange::call_site(), "second")));
    /// assert_eq!(errors.diagnostics().len(), 2);
    /// # errors.emit();
    /// ```
    pub fn combine(&mut self, other: Error) {
        self.diagnostics.extend(other.diagnostics);
        self.threads.extend(other.threads);
    }

    /// Adds a help to every one of its errors, such as advice that applies
    /// to each of a library's errors.
    ///
    /// ```no_run
    /// # #[cfg(feature = "darling-0_14")]
    /// # extern crate darling014 as darling;
    /// # #[cfg(feature = "darling-0_14")]
    /// # extern crate syn1 as syn;
    /// # #[cfg(feature = "darling-0_14")]
    /// # mod example {
    /// use darling::FromMeta;
    /// use ravelin2::Error;
    ///
    /// // `#[options(rename = "...")]`
    /// fn rename(meta: &syn::Meta) -> Result<String, Error> {
    ///     String::from_meta(meta)
    ///         .map_err(|error| Error::from(error).help("see the `Options` docs"))
    /// }
    /// # }
    /// # fn main() {}
    /// ```
    pub fn help(self, message: impl Into<String>) -> Error {
        let message = message.into();
        self.map(|diagnostic| diagnostic.help(message.clone()))
    }

    /// Adds a note to every one of its errors.
    ///
    /// ```no_run
    /// use ravelin2::{Error, SpanRange};
    ///
    /// let error = Error::from(ravelin2::error!(SpanRange::call_site(), "no input"))
    ///     .note("this macro reads its input as a list of names");
    /// # error.emit();
    /// ```
    pub fn note(self, message: impl Into<String>) -> Error {
        let message = message.into();
        self.map(|diagnostic| diagnostic.note(message.clone()))
    }

    fn map(self, f: impl FnMut(Diagnostic) -> Diagnostic) -> Error {
        Error {
            diagnostics: self.diagnostics.into_iter().map(f).collect(),
            threads: self.threads,
        }
    }

    /// Its diagnostics, in order; there is at least one.
    ///
    /// # Panics
    ///
    /// On a thread other than the one that made them: their spans mean
    /// nothing there. Its messages read anywhere, through `Display`.
    ///
    /// ```no_run
    /// use ravelin2::{Error, SpanRange};
    ///
    /// let error = Error::from(ravelin2::error!(SpanRange::call_site(), "no input"));
    /// assert_eq!(error.diagnostics()[0].message(), "no input");
    /// # error.emit();
    /// ```
    pub fn diagnostics(&self) -> &[Diagnostic] {
        self.local("Error::diagnostics")
    }

    /// Emits each of its errors, in order; the macro goes on.
    ///
    /// # Panics
    ///
    /// Outside a macro run by [`entry_point`](crate::entry_point): put
    /// `#[ravelin]` on the macro's entry function. On a thread other than
    /// the one that made its diagnostics.
    ///
    /// ```no_run
    /// use ravelin2::{Error, SpanRange};
    ///
    /// Error::from(ravelin2::error!(SpanRange::call_site(), "no input")).emit();
    /// ```
    pub fn emit(self) {
        self.local("Error::emit");
        for diagnostic in self.diagnostics {
            diagnostic.emit();
        }
    }

    /// Emits each of its errors and stops the macro, as
    /// [`abort!`](crate::abort!) does: nothing after this call runs. For an
    /// error that came from a library, by a conversion, where there is no
    /// `Result` to return it through.
    ///
    /// # Panics
    ///
    /// As [`Error::emit`]. Where unwinding cannot work, it stops the
    /// compiler, as [`Diagnostic::abort`] does.
    ///
    /// ```no_run
    /// # extern crate proc_macro;
    /// use proc_macro::TokenStream;
    /// use ravelin2::Error;
    ///
    /// fn parsed(input: TokenStream, parse: impl Fn(TokenStream) -> Result<u8, Error>) -> u8 {
    ///     parse(input).unwrap_or_else(|error| error.abort())
    /// }
    /// ```
    pub fn abort(self) -> ! {
        self.emit();
        scope::stop("Error::abort")
    }

    /// Its errors as tokens to place in an output yourself, valid wherever
    /// a macro call is, as `syn::Error::to_compile_error` gives them: among
    /// items and statements, in an expression, a type and a pattern. Each
    /// error at its whole range, its helps and notes in its text, every
    /// name resolving whatever the consumer's crate defines. It records
    /// nothing, and works outside a run of
    /// [`entry_point`](crate::entry_point) too (still inside a procedural
    /// macro, where the compiler's tokens exist).
    ///
    /// Valid everywhere, it is one `::core::compile_error!` invocation at
    /// the macro's hygiene, and rustc notes that the error originates in the
    /// macro. Where you know the position, [`Error::to_compile_error_in`]
    /// gives that position's form, which reads as syn's errors do.
    ///
    /// ```no_run
    /// # extern crate proc_macro;
    /// use proc_macro::TokenStream;
    /// use ravelin2::Error;
    ///
    /// // A function-like macro's output, whatever position it is called in.
    /// fn output(result: Result<TokenStream, Error>) -> TokenStream {
    ///     result.unwrap_or_else(|error| error.to_compile_error())
    /// }
    /// ```
    ///
    /// # Panics
    ///
    /// On a thread other than the one that made its diagnostics.
    #[must_use]
    pub fn to_compile_error(&self) -> TokenStream {
        render::compile_errors(self.records("Error::to_compile_error"), Position::Unknown)
    }

    /// [`Error::to_compile_error`], taking the error, as syn's
    /// `into_compile_error` does.
    ///
    /// ```no_run
    /// # extern crate proc_macro;
    /// use proc_macro::TokenStream;
    /// use ravelin2::Error;
    ///
    /// fn output(result: Result<TokenStream, Error>) -> TokenStream {
    ///     result.unwrap_or_else(Error::into_compile_error)
    /// }
    /// ```
    ///
    /// # Panics
    ///
    /// As [`Error::to_compile_error`].
    #[must_use]
    pub fn into_compile_error(self) -> TokenStream {
        self.to_compile_error()
    }

    /// Its errors as tokens in the form of an output in `position` (see
    /// [`OutputPosition`] for each), valid there and reading as syn's
    /// errors do, with no note that they originate in the macro: one item
    /// for [`OutputPosition::Items`], a block for
    /// [`OutputPosition::Expression`], a type (`()`) for
    /// [`OutputPosition::Type`], a pattern for [`OutputPosition::Pattern`].
    ///
    /// ```no_run
    /// # extern crate proc_macro;
    /// use proc_macro::TokenStream;
    /// use ravelin2::{Error, OutputPosition};
    ///
    /// // A derive's output is items: the input's impl, and its errors after.
    /// fn output(mut tokens: TokenStream, error: &Error) -> TokenStream {
    ///     tokens.extend(error.to_compile_error_in(OutputPosition::Items));
    ///     tokens
    /// }
    /// ```
    ///
    /// # Panics
    ///
    /// As [`Error::to_compile_error`].
    #[must_use]
    pub fn to_compile_error_in(&self, position: OutputPosition) -> TokenStream {
        render::compile_errors(
            self.records("Error::to_compile_error_in"),
            Position::from(position),
        )
    }

    fn records(&self, caller: &str) -> Vec<Record> {
        self.local(caller)
            .iter()
            .map(|diagnostic| diagnostic.record.clone())
            .collect()
    }
}

#[cold]
fn on_another_thread(caller: &str) -> ! {
    panic!(
        "`ravelin2::{caller}` was called on another thread than the one that made the error: \
         its spans are handles into the compiler's state for the macro on that thread; send \
         the error back to it, or read its messages (`to_string()`) here"
    )
}

impl fmt::Debug for Error {
    /// Its diagnostics on the thread that made them; elsewhere its
    /// messages alone, as its spans cannot be read there.
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        if self.is_local() {
            return formatter
                .debug_struct("Error")
                .field("diagnostics", &self.diagnostics)
                .finish();
        }
        let messages: Vec<&str> = self
            .diagnostics
            .iter()
            .map(|diagnostic| diagnostic.record.message.as_str())
            .collect();
        formatter
            .debug_struct("Error")
            .field("messages", &messages)
            .finish_non_exhaustive()
    }
}

impl fmt::Display for Error {
    /// Each message, one a line, without helps and notes.
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        for (index, diagnostic) in self.diagnostics.iter().enumerate() {
            if index > 0 {
                formatter.write_str("\n")?;
            }
            fmt::Display::fmt(diagnostic, formatter)?;
        }
        Ok(())
    }
}

impl std::error::Error for Error {}

impl From<Diagnostic> for Error {
    fn from(diagnostic: Diagnostic) -> Error {
        Error::of(vec![diagnostic])
    }
}

/// Several errors as one, in order.
///
/// # Panics
///
/// When the iterator gives none: an `Error` holds at least one. Where
/// there may be none, collect into an `Option<Error>`, which never panics.
///
/// ```no_run
/// # extern crate proc_macro;
/// use proc_macro::TokenStream;
/// use ravelin2::Error;
///
/// fn literals(input: TokenStream) -> Result<(), Error> {
///     let errors: Vec<_> = input
///         .into_iter()
///         .filter(|tree| matches!(tree, proc_macro::TokenTree::Literal(_)))
///         .map(|tree| ravelin2::error!(tree, "unexpected literal"))
///         .collect();
///     if errors.is_empty() { Ok(()) } else { Err(errors.into_iter().collect()) }
/// }
/// ```
impl FromIterator<Diagnostic> for Error {
    fn from_iter<I: IntoIterator<Item = Diagnostic>>(diagnostics: I) -> Error {
        let diagnostics: Vec<Diagnostic> = diagnostics.into_iter().collect();
        assert!(
            !diagnostics.is_empty(),
            "ravelin2::Error collected from no diagnostic: an error holds at least one; \
             collect into `Option<Error>` where there may be none"
        );
        Error::of(diagnostics)
    }
}

/// The errors of each, in order, as one.
///
/// # Panics
///
/// When the iterator gives none.
impl FromIterator<Error> for Error {
    fn from_iter<I: IntoIterator<Item = Error>>(errors: I) -> Error {
        match errors.into_iter().collect::<Option<Error>>() {
            Some(error) => error,
            None => panic!(
                "ravelin2::Error collected from no error: an error holds at least one; collect \
                 into `Option<Error>` where there may be none"
            ),
        }
    }
}

/// The errors or none: `None` from an iterator that gives no diagnostic,
/// an `Error` of all of them, in order, otherwise. It never panics.
///
/// ```no_run
/// # extern crate proc_macro;
/// use proc_macro::{TokenStream, TokenTree};
/// use ravelin2::Error;
///
/// fn literals(input: TokenStream) -> Result<(), Error> {
///     let errors: Option<Error> = input
///         .into_iter()
///         .filter(|tree| matches!(tree, TokenTree::Literal(_)))
///         .map(|tree| ravelin2::error!(tree, "unexpected literal"))
///         .collect();
///     errors.map_or(Ok(()), Err)
/// }
/// ```
impl FromIterator<Diagnostic> for Option<Error> {
    fn from_iter<I: IntoIterator<Item = Diagnostic>>(diagnostics: I) -> Option<Error> {
        let diagnostics: Vec<Diagnostic> = diagnostics.into_iter().collect();
        if diagnostics.is_empty() {
            None
        } else {
            Some(Error::of(diagnostics))
        }
    }
}

/// The errors of each, in order, as one, or `None` from an iterator that
/// gives none. It never panics.
///
/// ```no_run
/// use ravelin2::Error;
///
/// fn all_ok(results: Vec<Result<u8, Error>>) -> Result<Vec<u8>, Error> {
///     let (values, errors): (Vec<_>, Vec<_>) = results.into_iter().partition(Result::is_ok);
///     match errors.into_iter().filter_map(Result::err).collect::<Option<Error>>() {
///         Some(errors) => Err(errors),
///         None => Ok(values.into_iter().filter_map(Result::ok).collect()),
///     }
/// }
/// ```
impl FromIterator<Error> for Option<Error> {
    fn from_iter<I: IntoIterator<Item = Error>>(errors: I) -> Option<Error> {
        let mut errors = errors.into_iter();
        let mut first = errors.next()?;
        first.extend(errors);
        Some(first)
    }
}

/// Adds the errors of each after its own, as [`Error::combine`] does.
///
/// ```no_run
/// use ravelin2::{Error, SpanRange};
///
/// let mut errors = Error::new(SpanRange::call_site(), "first");
/// errors.extend(vec![
///     Error::new(SpanRange::call_site(), "second"),
///     Error::new(SpanRange::call_site(), "third"),
/// ]);
/// assert_eq!(errors.to_string(), "first\nsecond\nthird");
/// # errors.emit();
/// ```
impl Extend<Error> for Error {
    fn extend<I: IntoIterator<Item = Error>>(&mut self, errors: I) {
        for error in errors {
            self.combine(error);
        }
    }
}

/// Adds each diagnostic after its own errors.
///
/// ```no_run
/// use ravelin2::{Error, SpanRange};
///
/// let mut errors = Error::new(SpanRange::call_site(), "first");
/// errors.extend(Some(ravelin2::error!(SpanRange::call_site(), "second"; help = "why")));
/// assert_eq!(errors.diagnostics().len(), 2);
/// # errors.emit();
/// ```
impl Extend<Diagnostic> for Error {
    fn extend<I: IntoIterator<Item = Diagnostic>>(&mut self, diagnostics: I) {
        let thread = std::thread::current().id();
        for diagnostic in diagnostics {
            self.diagnostics.push(diagnostic);
            self.threads.push(thread);
        }
    }
}

impl IntoIterator for Error {
    type Item = Diagnostic;
    type IntoIter = ErrorIntoIter;

    /// # Panics
    ///
    /// On a thread other than the one that made its diagnostics.
    fn into_iter(self) -> ErrorIntoIter {
        self.local("Error::into_iter");
        ErrorIntoIter {
            inner: self.diagnostics.into_iter(),
        }
    }
}

/// The diagnostics of an [`Error`], by value, in order.
///
/// ```no_run
/// use ravelin2::{Error, SpanRange};
///
/// let error = Error::from(ravelin2::error!(SpanRange::call_site(), "no input"));
/// for diagnostic in error {
///     diagnostic.help("give it a name").emit();
/// }
/// ```
#[derive(Clone, Debug)]
pub struct ErrorIntoIter {
    inner: std::vec::IntoIter<Diagnostic>,
}

impl Iterator for ErrorIntoIter {
    type Item = Diagnostic;

    fn next(&mut self) -> Option<Diagnostic> {
        self.inner.next()
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        self.inner.size_hint()
    }
}

impl DoubleEndedIterator for ErrorIntoIter {
    fn next_back(&mut self) -> Option<Diagnostic> {
        self.inner.next_back()
    }
}

impl ExactSizeIterator for ErrorIntoIter {}

impl std::iter::FusedIterator for ErrorIntoIter {}

/// Every message of a combined `syn::Error` (syn 1), each at the whole
/// range syn kept for it, which it shows only in its `compile_error!`
/// tokens.
#[cfg(feature = "syn-1")]
impl From<syn1::Error> for Error {
    fn from(error: syn1::Error) -> Error {
        Error::from_compile_errors2(error.to_compile_error())
    }
}

/// Every error of a `darling::Error` (darling 0.14), each at its own span,
/// with the text darling gives it (the field's path included).
///
/// # Panics
///
/// On an empty `darling::Error`, as darling's own conversion does.
#[cfg(feature = "darling-0_14")]
impl From<darling014::Error> for Error {
    fn from(error: darling014::Error) -> Error {
        Error::from(syn1::Error::from(error))
    }
}
