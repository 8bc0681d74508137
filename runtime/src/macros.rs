//! `error!`, `warning!`, `report!`, `report_warning!`, `abort!` and
//! `ensure!`: diagnostics with `format!` text, and helps and notes in the
//! same call.

/// A [`Diagnostic::error`](crate::Diagnostic::error) at `at`, its message
/// formatted as by `format!`, then any helps and notes, each after a `;`.
/// Emit it, abort with it, or turn it into an [`Error`](crate::Error);
/// [`report!`](crate::report!) emits one in the same call.
///
/// ```no_run
/// # extern crate proc_macro;
/// use proc_macro::Ident;
///
/// fn reject(option: &Ident) {
///     ravelin2::error!(option, "unknown option `{}`", option;
///         help = "the options are `{}` and `{}`", "skip", "rename";
///         note = "options are case-sensitive")
///     .emit();
/// }
/// ```
///
/// That is `error!(at, "...", args).help(format!(...)).note(format!(...))`.
/// Each part is a message as `error!`'s own is: a format string and its
/// arguments, or any `impl Into<String>` value alone:
///
/// ```no_run
/// let message = String::from("no input");
/// ravelin2::error!(ravelin2::SpanRange::call_site(), message; help = "give it a name").emit();
/// ```
///
/// The place comes first, and it must be a place: a message where it goes
/// does not compile, as `&str` is not [`ToSpanRange`](crate::ToSpanRange).
/// A syn node is a place through
/// `SpanRange::of_tokens` (with the `proc-macro2` feature).
#[macro_export]
macro_rules! error {
    ($at:expr, $($message:tt)+) => {
        $crate::__diagnostic!(@message error ($at) $($message)+)
    };
}

/// A [`Diagnostic::warning`](crate::Diagnostic::warning) at `at`, its
/// message formatted as by `format!`, then any helps and notes, as for
/// [`error!`](crate::error!). It fails the build only where the consumer
/// denies warnings. Where it shows on stable Rust, where it is dropped,
/// and how the consumer's lint levels treat it:
/// [`OutputPosition`'s
/// docs](crate::OutputPosition#warnings-on-stable-rust).
///
/// ```no_run
/// # extern crate proc_macro;
/// use proc_macro::Ident;
///
/// fn legacy(option: &Ident) {
///     ravelin2::warning!(option, "`{}` is ignored since 2.0", option;
///         help = "remove it").emit();
/// }
/// ```
///
/// A consumer that denies warnings gets an error instead. With this macro
/// crate, `my-macros`,
///
/// <!-- fixture: my-macros -->
/// ```ignore
/// use proc_macro::TokenStream;
/// use ravelin::ravelin;
/// use ravelin2::OutputPosition;
///
/// #[ravelin]
/// #[proc_macro]
/// pub fn legacy(input: TokenStream) -> TokenStream {
///     ravelin2::set_output_position(OutputPosition::Items);
///     for option in input {
///         ravelin2::warning!(&option, "`{}` is ignored since 2.0", option).emit();
///     }
///     TokenStream::new()
/// }
/// ```
///
/// and this consumer,
///
/// <!-- fixture: my-crate, uses my-macros -->
/// ```ignore
/// #![deny(warnings)]
///
/// my_macros::legacy!(verbose);
/// ```
///
/// the build fails:
///
/// <!-- rustc output of my-crate on stable nightly msrv -->
/// ```text
/// error: use of deprecated macro `warning`: `verbose` is ignored since 2.0
///  --> src/lib.rs:3:20
///   |
/// 3 | my_macros::legacy!(verbose);
///   |                    ^^^^^^^
///   |
/// note: the lint level is defined here
///  --> src/lib.rs:1:9
///   |
/// 1 | #![deny(warnings)]
///   |         ^^^^^^^^
///   = note: `#[deny(deprecated)]` implied by `#[deny(warnings)]`
/// ```
///
/// With the `nightly` feature the warning is the compiler's own, which no
/// lint level denies, and the build goes on:
///
/// <!-- rustc output of my-crate on nightly-feature -->
/// ```text
/// warning: `verbose` is ignored since 2.0
///  --> src/lib.rs:3:20
///   |
/// 3 | my_macros::legacy!(verbose);
///   |                    ^^^^^^^
/// ```
#[macro_export]
macro_rules! warning {
    ($at:expr, $($message:tt)+) => {
        $crate::__diagnostic!(@message warning ($at) $($message)+)
    };
}

/// Stops the macro with an error at `at`: `error!(...).abort()`, helps and
/// notes included. Nothing after it runs. For when going on makes no sense.
///
/// ```no_run
/// # extern crate proc_macro;
/// use proc_macro::{TokenStream, TokenTree};
///
/// fn first_name(input: TokenStream) -> String {
///     match input.into_iter().next() {
///         Some(TokenTree::Ident(name)) => name.to_string(),
///         Some(other) => ravelin2::abort!(&other, "expected a name, found `{}`", other;
///             help = "names are identifiers"),
///         None => ravelin2::abort!(ravelin2::SpanRange::call_site(), "expected a name"),
///     }
/// }
/// ```
#[macro_export]
macro_rules! abort {
    ($($arguments:tt)*) => {
        $crate::error!($($arguments)*).abort()
    };
}

/// Reports an error at `at` and goes on: `error!(...).emit()` as one call,
/// its message, helps and notes as for [`error!`](crate::error!). For the
/// errors that are reported and forgotten; [`error!`](crate::error!) gives
/// one to keep, combine or return, and [`abort!`](crate::abort!) stops.
///
/// ```no_run
/// # extern crate proc_macro;
/// use proc_macro::{TokenStream, TokenTree};
///
/// fn no_literals(input: TokenStream) {
///     for tree in input {
///         if let TokenTree::Literal(literal) = &tree {
///             ravelin2::report!(literal, "unexpected literal `{}`", literal;
///                 help = "write a name, such as `width`");
///         }
///     }
/// }
/// ```
///
/// # Panics
///
/// Outside a macro run by [`entry_point`](crate::entry_point), as
/// [`Diagnostic::emit`](crate::Diagnostic::emit) does.
#[macro_export]
macro_rules! report {
    ($($arguments:tt)*) => {
        $crate::error!($($arguments)*).emit()
    };
}

/// Reports a warning at `at` and goes on: `warning!(...).emit()` as one
/// call. See [`Diagnostic::warning`](crate::Diagnostic::warning) for where
/// a warning shows.
///
/// ```no_run
/// # extern crate proc_macro;
/// use proc_macro::Ident;
///
/// fn legacy(option: &Ident) {
///     ravelin2::report_warning!(option, "`{}` is ignored since 2.0", option;
///         help = "remove it");
/// }
/// ```
///
/// # Panics
///
/// Outside a macro run by [`entry_point`](crate::entry_point).
#[macro_export]
macro_rules! report_warning {
    ($($arguments:tt)*) => {
        $crate::warning!($($arguments)*).emit()
    };
}

/// Returns `Err` with an error at `at` from the enclosing function when
/// `condition` is false, as anyhow's `ensure!` does; its message, helps and
/// notes as for [`error!`](crate::error!).
///
/// It returns rather than aborting, so it works in any function whose error
/// type converts from [`Error`](crate::Error) (in a macro's body, inside
/// [`try_expand`](crate::try_expand)), the caller decides what a failure
/// does, and the function can be tested as a value.
///
/// ```no_run
/// # extern crate proc_macro;
/// use proc_macro::Literal;
/// use ravelin2::Error;
///
/// fn percent(literal: &Literal) -> Result<u8, Error> {
///     let value: u32 = literal.to_string().parse().unwrap_or(u32::MAX);
///     ravelin2::ensure!(value <= 100, literal, "`{}` is over 100", value;
///         help = "a percentage is from 0 to 100");
///     Ok(value as u8)
/// }
/// ```
#[macro_export]
macro_rules! ensure {
    ($condition:expr, $($error:tt)+) => {
        if !$condition {
            return ::core::result::Result::Err(::core::convert::From::from(
                $crate::error!($($error)+),
            ));
        }
    };
}

/// The parts of `error!` and `warning!`: the message, then `help = ...`
/// and `note = ...`, each after a `;`. Each part is read whole, a format
/// string and its arguments as expressions, so that a message takes as many
/// arguments as `format!` does: the recursion goes once a part, never once
/// a token.
#[doc(hidden)]
#[macro_export]
macro_rules! __diagnostic {
    (@message $constructor:ident ($at:expr) $format:literal $(, $argument:expr)* $(,)?
        $(; $($rest:tt)*)?) => {
        $crate::__diagnostic!(@children
            ($crate::Diagnostic::$constructor($at, ::std::format!($format $(, $argument)*)))
            $($($rest)*)?)
    };
    // A format string from a macro, such as `concat!`.
    (@message $constructor:ident ($at:expr) $format:expr, $($argument:expr),+ $(,)?
        $(; $($rest:tt)*)?) => {
        $crate::__diagnostic!(@children
            ($crate::Diagnostic::$constructor($at, ::std::format!($format, $($argument),+)))
            $($($rest)*)?)
    };
    (@message $constructor:ident ($at:expr) $message:expr $(,)? $(; $($rest:tt)*)?) => {
        $crate::__diagnostic!(@children
            ($crate::Diagnostic::$constructor($at, $message))
            $($($rest)*)?)
    };
    (@children ($diagnostic:expr)) => {
        $diagnostic
    };
    (@children ($diagnostic:expr) help = $($rest:tt)+) => {
        $crate::__diagnostic!(@child ($diagnostic) help $($rest)+)
    };
    (@children ($diagnostic:expr) note = $($rest:tt)+) => {
        $crate::__diagnostic!(@child ($diagnostic) note $($rest)+)
    };
    (@children ($diagnostic:expr) $($rest:tt)*) => {
        ::core::compile_error!("expected `help = \"...\"` or `note = \"...\"` after `;`")
    };
    (@child ($diagnostic:expr) $kind:ident $format:literal $(, $argument:expr)* $(,)?
        $(; $($rest:tt)*)?) => {
        $crate::__diagnostic!(@children
            ($diagnostic.$kind(::std::format!($format $(, $argument)*)))
            $($($rest)*)?)
    };
    (@child ($diagnostic:expr) $kind:ident $format:expr, $($argument:expr),+ $(,)?
        $(; $($rest:tt)*)?) => {
        $crate::__diagnostic!(@children
            ($diagnostic.$kind(::std::format!($format, $($argument),+)))
            $($($rest)*)?)
    };
    (@child ($diagnostic:expr) $kind:ident $message:expr $(,)? $(; $($rest:tt)*)?) => {
        $crate::__diagnostic!(@children ($diagnostic.$kind($message)) $($($rest)*)?)
    };
}
