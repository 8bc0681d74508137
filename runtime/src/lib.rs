//! The runtime that functions rewritten by `#[ravelin]` call.
//!
//! `#[ravelin]` turns the body of a procedural macro's entry function into a
//! closure and hands it to [`entry_point`]. A macro crate that uses the
//! attribute depends on this crate under the name `ravelin2`, because the
//! generated code names it by that absolute path.
//!
//! Only procedural macro crates use this crate: it names the compiler's
//! `proc_macro` library, whose types exist only while a macro runs.

extern crate proc_macro;

use proc_macro::TokenStream;

/// Runs the body of a macro entry function and returns the stream it built.
///
/// `#[ravelin]` rewrites
///
/// ```text
/// #[ravelin]
/// #[proc_macro]
/// pub fn my_macro(input: TokenStream) -> TokenStream { BODY }
/// ```
///
/// into
///
/// ```text
/// #[proc_macro]
/// pub fn my_macro(input: TokenStream) -> TokenStream {
///     ::ravelin2::entry_point(::std::panic::AssertUnwindSafe(|| { BODY }), false)
/// }
/// ```
///
/// The first argument is the body as a closure without parameters. For a
/// function marked `#[proc_macro]`, `#[proc_macro_derive]` or
/// `#[proc_macro_attribute]` it is wrapped in [`AssertUnwindSafe`]; with
/// `#[ravelin(allow_not_macro)]` on another function it is the bare closure
/// unless `assert_unwind_safe` is also given. Both forms are accepted, since
/// `AssertUnwindSafe<F>` is itself a `FnOnce() -> R` when `F` is.
///
/// The second argument is `true` when the function is a `proc_macro_hack`
/// macro, from a `#[proc_macro_hack]` attribute or `#[ravelin(proc_macro_hack)]`,
/// and `false` otherwise. It is accepted and reserved for such macros; today
/// it changes nothing.
///
/// The closure is called once, on the calling thread, and its stream is
/// returned unchanged. A panic inside it is not caught here: it reaches the
/// compiler, which reports it as the macro's panic.
///
/// [`AssertUnwindSafe`]: std::panic::AssertUnwindSafe
pub fn entry_point<F>(f: F, proc_macro_hack: bool) -> TokenStream
where
    F: FnOnce() -> TokenStream,
{
    let _ = proc_macro_hack;
    f()
}
