//! `error!`, `warning!` and `abort!`: diagnostics with `format!` text.

/// A [`Diagnostic::error`](crate::Diagnostic::error) at `at`, its message
/// formatted as by `format!`. Emit it, or abort with it.
///
/// ```no_run
/// # extern crate proc_macro;
/// use proc_macro::Ident;
///
/// fn reject(option: &Ident) {
///     ravelin2::error!(option, "unknown option `{}`", option)
///         .help("the options are `skip` and `rename`")
///         .emit();
/// }
/// ```
///
/// The message may also be any `impl Into<String>` value:
///
/// ```no_run
/// let message = String::from("no input");
/// ravelin2::error!(ravelin2::SpanRange::call_site(), message).emit();
/// ```
#[macro_export]
macro_rules! error {
    ($at:expr, $format:literal $(,)?) => {
        $crate::Diagnostic::error($at, ::std::format!($format))
    };
    ($at:expr, $message:expr $(,)?) => {
        $crate::Diagnostic::error($at, $message)
    };
    ($at:expr, $format:expr, $($arguments:tt)*) => {
        $crate::Diagnostic::error($at, ::std::format!($format, $($arguments)*))
    };
}

/// A [`Diagnostic::warning`](crate::Diagnostic::warning) at `at`, its
/// message formatted as by `format!`. It never fails the build; on stable
/// Rust see [`Diagnostic::warning`](crate::Diagnostic::warning) for where
/// it shows.
///
/// ```no_run
/// # extern crate proc_macro;
/// use proc_macro::Ident;
///
/// fn legacy(option: &Ident) {
///     ravelin2::warning!(option, "`{}` is ignored since 2.0", option).emit();
/// }
/// ```
#[macro_export]
macro_rules! warning {
    ($at:expr, $format:literal $(,)?) => {
        $crate::Diagnostic::warning($at, ::std::format!($format))
    };
    ($at:expr, $message:expr $(,)?) => {
        $crate::Diagnostic::warning($at, $message)
    };
    ($at:expr, $format:expr, $($arguments:tt)*) => {
        $crate::Diagnostic::warning($at, ::std::format!($format, $($arguments)*))
    };
}

/// Stops the macro with an error at `at`, its message formatted as by
/// `format!`: `error!(...).abort()`. Nothing after it runs.
///
/// ```no_run
/// # extern crate proc_macro;
/// use proc_macro::{TokenStream, TokenTree};
///
/// fn first_name(input: TokenStream) -> String {
///     match input.into_iter().next() {
///         Some(TokenTree::Ident(name)) => name.to_string(),
///         Some(other) => ravelin2::abort!(&other, "expected a name, found `{}`", other),
///         None => ravelin2::abort!(ravelin2::SpanRange::call_site(), "expected a name"),
///     }
/// }
/// ```
///
/// To add helps and notes, build the error and abort with it:
/// `error!(...).help("...").abort()`.
#[macro_export]
macro_rules! abort {
    ($($arguments:tt)*) => {
        $crate::error!($($arguments)*).abort()
    };
}
