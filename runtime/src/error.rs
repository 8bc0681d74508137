//! `Error`: one or more error diagnostics as a value, what `?` carries in a
//! macro's body, and the conversions from syn's and darling's errors.

use crate::compile_errors;
use crate::diagnostic::Diagnostic;
use crate::result;
use proc_macro::TokenStream;

/// One or more errors, each a [`Diagnostic`] at its own tokens: the error
/// type of [`try_expand`](crate::try_expand)'s body, so that `?` takes it.
///
/// It converts with `From` from a [`Diagnostic`] and, with the `syn` and
/// `darling` features, from `syn::Error` and `darling::Error`, keeping every
/// message of a combined error at its own whole range. Any other library's
/// errors come in through [`Error::from_compile_errors`].
///
/// ```no_run
/// use ravelin2::{Error, SpanRange};
///
/// let mut errors = Error::from(ravelin2::error!(SpanRange::call_site(), "first"));
/// errors.combine(ravelin2::error!(SpanRange::call_site(), "second").into());
/// errors.emit();
/// ```
#[must_use = "an error does nothing until it is emitted with `.emit()` or aborted with `.abort()`"]
#[derive(Debug)]
pub struct Error {
    pub(crate) diagnostics: Vec<Diagnostic>,
}

impl Error {
    /// The errors in a stream of `compile_error!` invocations, one for each,
    /// at the range from its first token to its last: what
    /// `syn::Error::to_compile_error` (syn 1 or 2) and darling's
    /// `write_errors` produce. It needs no feature.
    ///
    /// Each invocation is `compile_error!`, optionally behind `::core::` or
    /// `::std::` (or either without the leading `::`), with a string literal
    /// in any delimiters and an optional `;` after.
    ///
    /// ```ignore
    /// // syn 2, which this crate has no feature for:
    /// let input: syn::DeriveInput = syn::parse(input)
    ///     .map_err(|error| ravelin2::Error::from_compile_errors(error.to_compile_error().into()))?;
    /// ```
    ///
    /// # Panics
    ///
    /// When `tokens` hold anything other than such invocations, so that no
    /// error is lost without a word.
    pub fn from_compile_errors(tokens: TokenStream) -> Error {
        Error {
            diagnostics: compile_errors::diagnostics(tokens),
        }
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

    /// Its diagnostics, in order.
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

    /// Emits each of its diagnostics, in order; the macro goes on.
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

    /// Emits each of its diagnostics and stops the macro, as
    /// [`Diagnostic::abort`] does.
    ///
    /// # Panics
    ///
    /// Outside a macro run by [`entry_point`](crate::entry_point); and when
    /// neither this error nor an earlier one holds a diagnostic of level
    /// error (an empty `darling::Error`, say), since the macro would then
    /// stop and the build go on as if it had worked.
    ///
    /// ```no_run
    /// use ravelin2::{Error, SpanRange};
    ///
    /// fn stop() -> ! {
    ///     Error::from(ravelin2::error!(SpanRange::call_site(), "no input")).abort()
    /// }
    /// ```
    pub fn abort(self) -> ! {
        self.emit();
        result::stop_with_errors("Error::abort")
    }
}

impl From<Diagnostic> for Error {
    fn from(diagnostic: Diagnostic) -> Error {
        Error {
            diagnostics: vec![diagnostic],
        }
    }
}

impl IntoIterator for Error {
    type Item = Diagnostic;
    type IntoIter = std::vec::IntoIter<Diagnostic>;

    fn into_iter(self) -> Self::IntoIter {
        self.diagnostics.into_iter()
    }
}

/// Every message of a combined `syn::Error`, each at the whole range syn
/// kept for it, which it shows only in its `compile_error!` tokens.
#[cfg(feature = "syn")]
impl From<syn::Error> for Error {
    fn from(error: syn::Error) -> Error {
        Error::from_compile_errors(error.to_compile_error().into())
    }
}

/// Every error of a `darling::Error`, each at its own span, with the text
/// darling gives it (the field's path included).
#[cfg(feature = "darling")]
impl From<darling::Error> for Error {
    fn from(error: darling::Error) -> Error {
        Error::from(syn::Error::from(error))
    }
}
