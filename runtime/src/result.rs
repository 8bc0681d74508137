//! `?` in a macro's body, and the other ways to stop on a failed value:
//! `try_expand`, `unwrap_or_abort`/`expect_or_abort`, `has_errors` and
//! `abort_with_errors`.

use crate::diagnostic::Diagnostic;
use crate::error::Error;
use crate::scope;
use crate::span_range::SpanRange;
use proc_macro::TokenStream;

/// Runs `body`, in which `?` takes any error that converts into [`Error`]
/// (`syn::Result` and `darling::Result` under their features), and returns
/// its output; on an error, emits every diagnostic of it and stops the
/// macro, whose output is then its fallback followed by the errors.
///
/// The one call that lets a `#[ravelin]` body use `?`. The body that
/// `#[ravelin]` wraps must still give the `TokenStream` the function
/// declares, so the `Result` lives in this closure, and its error type is
/// `ravelin2::Error` alone, so that `?` needs no annotation:
///
/// ```ignore
/// #[ravelin]
/// #[proc_macro_derive(Builder, attributes(builder))]
/// pub fn derive_builder(input: TokenStream) -> TokenStream {
///     ravelin2::try_expand(|| {
///         let input: syn::DeriveInput = syn::parse(input)?;
///         let options = BuilderOptions::from_derive_input(&input)?;
///         Ok(options.expand()) // a proc_macro2::TokenStream
///     })
/// }
/// ```
///
/// `Ok` takes anything that converts into the compiler's `TokenStream`:
/// write `Ok(tokens)`, not `Ok(tokens.into())`, which leaves the type open.
///
/// # Panics
///
/// Outside a macro run by [`entry_point`](crate::entry_point): put
/// `#[ravelin]` on the macro's entry function; and when the `Err` holds no
/// error and none was emitted before (an empty `darling::Error`, say), since
/// the macro would stop and the build go on as if it had worked. A panic in
/// `body` goes on unchanged.
///
/// ```no_run
/// extern crate proc_macro;
/// use proc_macro::{TokenStream, TokenTree};
/// use ravelin2::{Error, SpanRange};
///
/// fn first_tree(input: TokenStream) -> Result<TokenTree, Error> {
///     input
///         .into_iter()
///         .next()
///         .ok_or_else(|| ravelin2::error!(SpanRange::call_site(), "no input").into())
/// }
///
/// fn my_macro(input: TokenStream) -> TokenStream {
///     ravelin2::entry_point(
///         std::panic::AssertUnwindSafe(|| ravelin2::try_expand(|| Ok(first_tree(input)?))),
///         false,
///     )
/// }
/// ```
pub fn try_expand<T: Into<TokenStream>>(body: impl FnOnce() -> Result<T, Error>) -> TokenStream {
    match body() {
        Ok(output) => output.into(),
        Err(error) => {
            error.emit();
            stop_with_errors("try_expand")
        }
    }
}

/// Whether the macro has emitted an error so far (warnings do not count).
/// Inside a helper that has an [`entry_point`](crate::entry_point) of its
/// own, only the errors emitted by that helper count.
///
/// # Panics
///
/// Outside a macro run by [`entry_point`](crate::entry_point): put
/// `#[ravelin]` on the macro's entry function.
///
/// ```no_run
/// extern crate proc_macro;
/// use proc_macro::TokenStream;
///
/// fn expand(input: TokenStream) -> TokenStream {
///     if ravelin2::has_errors() {
///         // No point generating code for a broken input.
///         return TokenStream::new();
///     }
///     input
/// }
/// ```
#[must_use]
pub fn has_errors() -> bool {
    scope::has_errors("has_errors")
}

/// Stops the macro with the errors emitted so far; where
/// [`abort_if_errors`](crate::abort_if_errors) may go on, this never
/// returns.
///
/// # Panics
///
/// When no error was emitted: the macro would stop and the build go on as
/// if it had worked, so that is a bug of the macro, and rustc reports the
/// panic at the macro's call. Also outside a macro run by
/// [`entry_point`](crate::entry_point).
///
/// ```no_run
/// extern crate proc_macro;
/// use proc_macro::{TokenStream, TokenTree};
///
/// fn name(input: TokenStream) -> String {
///     let mut found = None;
///     for tree in input {
///         match tree {
///             TokenTree::Ident(name) if found.is_none() => found = Some(name.to_string()),
///             other => ravelin2::error!(other, "expected one name").emit(),
///         }
///     }
///     match found {
///         Some(name) if !ravelin2::has_errors() => name,
///         // Each tree after the name was reported.
///         Some(_) => ravelin2::abort_with_errors(),
///         None => ravelin2::abort!(ravelin2::SpanRange::call_site(), "expected a name"),
///     }
/// }
/// ```
pub fn abort_with_errors() -> ! {
    stop_with_errors("abort_with_errors")
}

/// Stops the macro with the errors emitted so far, for `caller`; panics,
/// naming it, when there are none.
pub(crate) fn stop_with_errors(caller: &str) -> ! {
    scope::stop(caller)
}

/// `unwrap_or_abort` and `expect_or_abort` on `Result` and `Option`: the
/// value, or a stop with an error at the user's tokens.
///
/// ```ignore
/// use ravelin2::OrAbort;
///
/// let input: syn::DeriveInput = syn::parse(input).unwrap_or_abort();
/// let name = field.ident.as_ref().expect_or_abort("fields need names");
/// ```
pub trait OrAbort<T> {
    /// The value; otherwise stops the macro. An `Err` is emitted as it is,
    /// each of its diagnostics at its own tokens; a `None` becomes an error
    /// at the macro's call site.
    ///
    /// # Panics
    ///
    /// Outside a macro run by [`entry_point`](crate::entry_point).
    ///
    /// ```no_run
    /// use ravelin2::{Diagnostic, OrAbort, SpanRange};
    ///
    /// let parsed: Result<u8, Diagnostic> = Err(ravelin2::error!(SpanRange::call_site(), "bad"));
    /// let value: u8 = parsed.unwrap_or_abort();
    /// ```
    fn unwrap_or_abort(self) -> T;

    /// The value; otherwise stops the macro with `message` first: as the
    /// start of each message of an `Err` (`MESSAGE: ERROR`), or as an error
    /// at the macro's call site for a `None`.
    ///
    /// # Panics
    ///
    /// Outside a macro run by [`entry_point`](crate::entry_point).
    ///
    /// ```no_run
    /// use ravelin2::OrAbort;
    ///
    /// let name: Option<&str> = None;
    /// let name = name.expect_or_abort("this macro needs a name");
    /// ```
    fn expect_or_abort(self, message: &str) -> T;
}

impl<T, E: Into<Error>> OrAbort<T> for Result<T, E> {
    fn unwrap_or_abort(self) -> T {
        match self {
            Ok(value) => value,
            Err(error) => error.into().abort(),
        }
    }

    fn expect_or_abort(self, message: &str) -> T {
        match self {
            Ok(value) => value,
            Err(error) => {
                let mut error: Error = error.into();
                for diagnostic in &mut error.diagnostics {
                    diagnostic.message = format!("{}: {}", message, diagnostic.message);
                }
                error.abort()
            }
        }
    }
}

impl<T> OrAbort<T> for Option<T> {
    fn unwrap_or_abort(self) -> T {
        match self {
            Some(value) => value,
            None => {
                Diagnostic::error(SpanRange::call_site(), "expected a value, found none").abort()
            }
        }
    }

    fn expect_or_abort(self, message: &str) -> T {
        match self {
            Some(value) => value,
            None => Diagnostic::error(SpanRange::call_site(), message).abort(),
        }
    }
}
