//! `Error`: one or more error diagnostics as a value, what `?` carries in a
//! macro's body, and the conversions from syn's and darling's errors.

use crate::compile_errors;
use crate::diagnostic::Diagnostic;
use crate::render;
use proc_macro::TokenStream;
use std::fmt;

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
/// messages, one a line) and `std::error::Error`, and it iterates over its
/// diagnostics.
///
/// ```no_run
/// use ravelin2::{Error, SpanRange};
///
/// let mut errors = Error::from(ravelin2::error!(SpanRange::call_site(), "first"));
/// errors.combine(ravelin2::error!(SpanRange::call_site(), "second").into());
/// assert_eq!(errors.to_string(), "first\nsecond");
/// errors.emit();
/// ```
#[must_use = "an error does nothing until it is emitted with `.emit()` or returned from `try_expand`'s body"]
#[derive(Clone, Debug)]
pub struct Error {
    /// Never empty.
    diagnostics: Vec<Diagnostic>,
}

impl Error {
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
        Error { diagnostics }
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
        Error { diagnostics }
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
    /// use darling::FromDeriveInput;
    /// use ravelin2::Error;
    ///
    /// #[derive(FromDeriveInput)]
    /// #[darling(attributes(options))]
    /// struct Options {
    ///     rename: Option<String>,
    /// }
    ///
    /// fn options(input: &syn::DeriveInput) -> Result<Options, Error> {
    ///     let options = Options::from_derive_input(input)
    ///         .map_err(|error| Error::from(error).help("see the `Options` docs"))?;
    ///     Ok(options)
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
        }
    }

    /// Its diagnostics, in order; there is at least one.
    ///
    /// ```no_run
    /// use ravelin2::{Error, SpanRange};
    ///
    /// let error = Error::from(ravelin2::error!(SpanRange::call_site(), "no input"));
    /// assert_eq!(error.diagnostics()[0].message(), "no input");
    /// # error.emit();
    /// ```
    pub fn diagnostics(&self) -> &[Diagnostic] {
        &self.diagnostics
    }

    /// Emits each of its errors, in order; the macro goes on.
    ///
    /// # Panics
    ///
    /// Outside a macro run by [`entry_point`](crate::entry_point): put
    /// `#[ravelin]` on the macro's entry function.
    ///
    /// ```no_run
    /// use ravelin2::{Error, SpanRange};
    ///
    /// Error::from(ravelin2::error!(SpanRange::call_site(), "no input")).emit();
    /// ```
    pub fn emit(self) {
        for diagnostic in self.diagnostics {
            diagnostic.emit();
        }
    }

    /// Its errors as tokens, one `compile_error!` each, to place in an
    /// output yourself, as `syn::Error::to_compile_error` gives them: each
    /// at its whole range, its helps and notes in its text, every name
    /// resolving whatever the consumer's crate defines. The form of an
    /// output of items or statements; it records nothing, and works outside
    /// a run of [`entry_point`](crate::entry_point) too (still inside a
    /// procedural macro, where the compiler's tokens exist).
    ///
    /// ```no_run
    /// # extern crate proc_macro;
    /// use proc_macro::TokenStream;
    /// use ravelin2::{Error, SpanRange};
    ///
    /// fn output(item: TokenStream, error: &Error) -> TokenStream {
    ///     let mut output = item;
    ///     output.extend(error.to_compile_error());
    ///     output
    /// }
    /// ```
    #[must_use]
    pub fn to_compile_error(&self) -> TokenStream {
        render::compile_errors(
            self.diagnostics
                .iter()
                .map(|diagnostic| diagnostic.record.clone())
                .collect(),
        )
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
        Error {
            diagnostics: vec![diagnostic],
        }
    }
}

/// Several errors as one, in order.
///
/// # Panics
///
/// When the iterator gives none: an `Error` holds at least one.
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
            "ravelin2::Error collected from no diagnostic: an error holds at least one"
        );
        Error { diagnostics }
    }
}

/// The errors of each, in order, as one.
///
/// # Panics
///
/// When the iterator gives none.
impl FromIterator<Error> for Error {
    fn from_iter<I: IntoIterator<Item = Error>>(errors: I) -> Error {
        errors.into_iter().flatten().collect()
    }
}

impl IntoIterator for Error {
    type Item = Diagnostic;
    type IntoIter = ErrorIntoIter;

    fn into_iter(self) -> ErrorIntoIter {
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
