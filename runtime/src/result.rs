//! `?` in a macro's body: `try_expand`; going on past a failed result,
//! `OrReport`; and `has_errors`, to decide whether to go on.

use crate::error::Error;
use crate::scope;
use proc_macro::TokenStream;

/// Runs `body`, in which `?` takes any error that converts into [`Error`]
/// (`syn::Result` and `darling::Result` under their features), and returns
/// its output; on an error, emits every diagnostic of it and stops the
/// macro, whose output is then its fallback followed by the errors.
///
/// The one call that lets a `#[ravelin]` body use `?` and
/// [`ensure!`](crate::ensure!). The body that `#[ravelin]` wraps must still
/// give the `TokenStream` the function declares, so the `Result` lives in
/// this closure (here, in the function it calls), and its error type is
/// `ravelin2::Error` alone, so that `?` needs no annotation:
///
/// <!-- excerpt: examples/builder/macros/src/lib.rs -->
/// ```ignore
/// #[ravelin]
/// #[proc_macro_derive(Builder, attributes(builder))]
/// pub fn derive_builder(input: TokenStream) -> TokenStream {
///     ravelin2::try_expand(|| builder(input.into()))
/// }
///
/// /// The derive's logic, over proc_macro2's tokens, so that its unit tests
/// /// run it outside the compiler.
/// fn builder(input: TokenStream2) -> Result<TokenStream2, Error> {
///     // A derive's output is items: every error then reads as syn's do.
///     ravelin2::set_output_position(OutputPosition::Items);
///     let input: syn::DeriveInput = syn::parse2(input)?;
///     let named = matches!(&input.data,
///         syn::Data::Struct(data) if matches!(data.fields, syn::Fields::Named(_)));
///     ravelin2::ensure!(named, input.ident, "`Builder` needs a struct with named fields";
///         help = "write `struct Name {{ field: Type }}`");
///     let input = BuilderInput::from_derive_input(&input)?;
///     let fields = input.data.take_struct().expect("a struct").fields;
///     for field in &fields {
///         if let syn::Type::Reference(reference) = &field.ty {
///             report!(SpanRange::of_tokens(reference), "a builder field must own its value";
///                 help = "use an owned type, such as `String` for `&str`");
///         }
///     }
///     ravelin2::abort_if_errors();
///     Ok(expand_builder(&input.ident, &fields))
/// }
/// ```
///
/// (From `examples/builder` in the repository, whose derive the
/// end-to-end suite builds and tests.)
///
/// `Ok` takes anything that converts into the compiler's `TokenStream`:
/// write `Ok(tokens)`, not `Ok(tokens.into())`, which leaves the type open.
///
/// Why the body that `#[ravelin]` wraps cannot end in the `Result` itself:
/// `#[proc_macro]` needs the function to return `TokenStream`, and if
/// [`entry_point`](crate::entry_point) took a body ending in either type,
/// rustc would find no type for the bodies that end in
/// `quote!(..).into()`, `"..".parse().unwrap()` or `.collect()`, the most
/// common ones (error E0283, "type annotations needed"): nothing in them
/// says which of the two they give. So the body keeps its `TokenStream`,
/// and this one call holds the `Result`.
///
/// # Panics
///
/// Outside a macro run by [`entry_point`](crate::entry_point): put
/// `#[ravelin]` on the macro's entry function. A panic in `body` goes on
/// unchanged.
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
            // An `Error` holds at least one error, so the build fails.
            error.emit();
            scope::stop("try_expand")
        }
    }
}

/// [`try_expand`] giving a `proc_macro2` stream, as `syn::parse2` is
/// `syn::parse` for one: for logic written over `proc_macro2`'s tokens, which
/// runs inside a macro and, under [`test::expand`](crate::test::expand),
/// in a unit test alike. With the `proc-macro2` feature.
///
/// # Panics
///
/// Outside a run of [`entry_point`](crate::entry_point) or
/// [`test::expand`](crate::test::expand). A panic in `body` goes on
/// unchanged.
///
/// ```
/// # #[cfg(feature = "test")] {
/// use proc_macro2::TokenStream;
/// use ravelin2::{test, SpanRange};
///
/// fn one_tree(input: TokenStream) -> TokenStream {
///     ravelin2::try_expand2(|| {
///         let mut trees = input.into_iter();
///         let first = trees.next();
///         ravelin2::ensure!(first.is_some(), SpanRange::call_site(), "no input");
///         Ok(first.into_iter().collect::<TokenStream>())
///     })
/// }
///
/// let expansion = test::expand(|| one_tree(TokenStream::new()));
/// assert!(expansion.stopped);
/// assert_eq!(expansion.diagnostics[0].message, "no input");
/// # }
/// ```
#[cfg(feature = "proc-macro2")]
pub fn try_expand2<T: Into<proc_macro2::TokenStream>>(
    body: impl FnOnce() -> Result<T, Error>,
) -> proc_macro2::TokenStream {
    match body() {
        Ok(output) => output.into(),
        Err(error) => {
            error.emit();
            scope::stop("try_expand2")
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

/// Going on past a failed result: [`or_report`](OrReport::or_report)
/// reports its error and gives its value as an `Option`, in one call.
///
/// For `Result<T, E>` with any `E` that converts into [`Error`]: a
/// [`Diagnostic`](crate::Diagnostic), an `Error`, and `syn::Error` and
/// `darling::Error` under their features.
pub trait OrReport<T> {
    /// `Some` of the value; on an error, `None`, every diagnostic of the
    /// error emitted, and the macro goes on. [`abort_if_errors`](crate::abort_if_errors)
    /// stops it later, once everything that can be checked has been.
    ///
    /// # Panics
    ///
    /// On an error, outside a macro run by
    /// [`entry_point`](crate::entry_point), as
    /// [`Error::emit`] does.
    ///
    /// ```no_run
    /// # extern crate proc_macro;
    /// use proc_macro::{TokenStream, TokenTree};
    /// use ravelin2::{Error, OrReport};
    ///
    /// fn number(tree: &TokenTree) -> Result<u32, Error> {
    ///     tree.to_string()
    ///         .parse()
    ///         .map_err(|_| Error::new(tree, format!("expected a number, found `{}`", tree)))
    /// }
    ///
    /// fn numbers(input: TokenStream) -> Vec<u32> {
    ///     // Every tree that is not a number is reported; the others are kept.
    ///     let numbers = input.into_iter().filter_map(|tree| number(&tree).or_report()).collect();
    ///     ravelin2::abort_if_errors();
    ///     numbers
    /// }
    /// ```
    fn or_report(self) -> Option<T>;
}

impl<T, E: Into<Error>> OrReport<T> for Result<T, E> {
    fn or_report(self) -> Option<T> {
        match self {
            Ok(value) => Some(value),
            Err(error) => {
                error.into().emit();
                None
            }
        }
    }
}
