//! The runtime of `#[ravelin]`: report errors at the user's tokens from
//! anywhere in your macro, several at once, stop early when there is no
//! point going on, and keep the user's item alive when the macro fails.
//!
//! `#[ravelin]` turns the body of your macro's entry function into a closure
//! and hands it to [`entry_point`], which runs it. While it runs, the
//! functions of this crate record diagnostics; when it ends, they become
//! part of the macro's output, at the tokens they point at.
//!
//! ```ignore
//! use proc_macro::{TokenStream, TokenTree};
//! use ravelin::ravelin;
//! use ravelin2::{abort, error};
//!
//! #[ravelin]
//! #[proc_macro_attribute]
//! pub fn endpoint(args: TokenStream, item: TokenStream) -> TokenStream {
//!     // If anything below aborts, the item stays as written.
//!     ravelin2::set_fallback(item.clone());
//!     for tree in args {
//!         if let TokenTree::Literal(literal) = &tree {
//!             error!(literal, "expected an option, found `{}`", literal)
//!                 .help("the options are `get` and `post`")
//!                 .emit();
//!         }
//!     }
//!     ravelin2::abort_if_errors();
//!     if item.is_empty() {
//!         abort!(ravelin2::SpanRange::call_site(), "`#[endpoint]` needs a function");
//!     }
//!     item
//! }
//! ```
//!
//! # Reporting errors
//!
//! | call | what it does |
//! |---|---|
//! | [`error!(at, "...", args)`](error!) / [`Diagnostic::error`] | an error, to `.emit()` (the macro goes on) or `.abort()` (it stops) |
//! | [`warning!(at, "...", args)`](warning!) / [`Diagnostic::warning`] | a warning; never fails the build |
//! | [`.help(..)`](Diagnostic::help), [`.note(..)`](Diagnostic::note), [`.span_help(at, ..)`](Diagnostic::span_help), [`.span_note(at, ..)`](Diagnostic::span_note) | sub-diagnostics |
//! | [`abort!(at, "...", args)`](abort!) | `error!(...).abort()` |
//! | [`abort_if_errors()`] | stop now if an error was emitted |
//! | [`set_fallback(tokens)`](set_fallback) | the output when the macro aborts |
//! | [`expression_output()`], [`item_output()`] | where the output goes |
//!
//! `at` is anything [`ToSpanRange`]: a span, a token, a group, a whole
//! stream, or a [`SpanRange`] from a first span to a last.
//!
//! Every error is reported, in the order emitted, each at its own tokens.
//! When the macro aborts, its output is the fallback (or nothing) followed
//! by the errors; when it returns normally after emitting errors, it is
//! what it returned followed by the errors (see [`entry_point`]).
//!
//! ## What rustc shows on stable Rust
//!
//! Each error is a `compile_error!{"..."}` in the output, its first token at
//! the first span of the range and its last at the last span, so rustc
//! underlines the whole range. Helps and notes are part of the message, in
//! the layout rustc gives its own:
//!
//! ```text
//! error: `#[traced]` takes no arguments, found `verbose`
//!
//!          = help: write `#[traced]` alone
//!
//!  --> src/lib.rs:6:10
//!   |
//! 6 | #[traced(verbose, 2)]
//!   |          ^^^^^^^
//! ```
//!
//! There is no stable way to report a warning or to point a help at a
//! second place. A `span_help` or `span_note` is a plain help or note on
//! stable Rust. A warning shows as a deprecation warning where the macro
//! declared its output's position, and is dropped elsewhere; it never
//! becomes an error (see [`Diagnostic::warning`]).
//!
//! A `compile_error!` is valid where items and statements go. A macro used
//! as an expression (`let x: u8 = my_macro!(..);`) calls
//! [`expression_output`] first, and its failed output becomes one block,
//! `{ compile_error!{..}; compile_error!{..}; FALLBACK }`, so that rustc
//! shows every error and nothing else.
//!
//! ## The `nightly` feature
//!
//! With `features = ["nightly"]`, on a nightly compiler, diagnostics go
//! through the compiler's own diagnostic API: warnings are real warnings,
//! helps and notes are real sub-diagnostics, and `span_help` and
//! `span_note` point at their own spans. The output is then the fallback or
//! the returned stream alone, except that an expression with neither ends in
//! the last error's `compile_error!`, which gives the expression its type.
//!
//! ## With `proc_macro2` and `syn`
//!
//! This crate depends on nothing, yet a macro built on `proc_macro2`, `quote`
//! and `syn` can point at its own tokens: `proc_macro2::Span::unwrap()` gives
//! the compiler's span, and `proc_macro::TokenStream::from` turns a
//! `proc_macro2::TokenStream` into the compiler's stream, whose range is from
//! its first tree to its last.
//!
//! ```ignore
//! use quote::ToTokens;
//!
//! #[ravelin]
//! #[proc_macro_derive(Builder)]
//! pub fn derive_builder(input: proc_macro::TokenStream) -> proc_macro::TokenStream {
//!     let input: syn::DeriveInput = match syn::parse(input) {
//!         Ok(input) => input,
//!         Err(error) => ravelin2::abort!(error.span().unwrap(), "{}", error),
//!     };
//!     if let syn::Data::Struct(data) = &input.data {
//!         for field in &data.fields {
//!             if field.ident.is_none() {
//!                 let tokens = proc_macro::TokenStream::from(field.to_token_stream());
//!                 ravelin2::error!(tokens, "a tuple field has no name").emit();
//!             }
//!         }
//!     }
//!     ravelin2::abort_if_errors();
//!     // ...
//! #   unimplemented!()
//! }
//! ```
//!
//! ## Outside a macro
//!
//! The diagnostic functions belong to a run of [`entry_point`]. Called
//! anywhere else, they panic with a message that says to put `#[ravelin]`
//! on the macro's entry function; rustc reports that panic at the macro's
//! call. A helper function that needs a run of its own gets one from
//! `#[ravelin(allow_not_macro)]`; it must then return `TokenStream`.
//!
//! Only procedural macro crates use this crate: it names the compiler's
//! `proc_macro` library, whose types work only while a macro runs. That is
//! also why the examples in this documentation are compiled but not run.

#![forbid(unsafe_code)]
#![cfg_attr(feature = "nightly", feature(proc_macro_diagnostic, proc_macro_span))]

extern crate proc_macro;

mod diagnostic;
mod macros;
mod render;
mod scope;
mod span_range;

pub use diagnostic::{abort_if_errors, Diagnostic, Level};
pub use scope::{
    entry_point, expression_output, item_output, pattern_output, set_fallback, type_output,
};
pub use span_range::{SpanRange, ToSpanRange};
