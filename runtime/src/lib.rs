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
//! stream, or a [`SpanRange`] from a first span to a last; with the
//! `proc-macro2` feature, also a `proc_macro2` span or any syn node (see
//! [`AsSpanRange`]).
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
//! # With `proc_macro2`, syn and darling
//!
//! The default build depends on nothing. Three optional features let a
//! macro built on them report with no glue:
//!
//! | feature | what it adds |
//! |---|---|
//! | `proc-macro2` | every place ([`AsSpanRange`]) may be a `proc_macro2::Span` or anything `quote::ToTokens`, such as any syn node, underlined from its first token to its last |
//! | `syn` | `From<syn::Error>` for [`Error`], each message of a combined error at its own whole range; so `?` takes a `syn::Result` in [`try_expand`] (turns on `proc-macro2`) |
//! | `darling` | `From<darling::Error>` (darling 0.14), each of its errors at its own span (turns on `syn`) |
//!
//! ```toml
//! ravelin2 = { version = "0.1", features = ["darling"] }
//! ```
//!
//! ```ignore
//! use darling::FromDeriveInput;
//! use ravelin2::error;
//!
//! #[ravelin]
//! #[proc_macro_derive(Builder, attributes(builder))]
//! pub fn derive_builder(input: proc_macro::TokenStream) -> proc_macro::TokenStream {
//!     ravelin2::try_expand(|| {
//!         let input: syn::DeriveInput = syn::parse(input)?; // syn's error, at its range
//!         let options = BuilderOptions::from_derive_input(&input)?; // every darling error
//!         for field in options.fields() {
//!             if let syn::Type::Reference(reference) = &field.ty {
//!                 error!(reference, "a builder field must own its value") // a syn node
//!                     .help("use an owned type, such as `String` for `&str`")
//!                     .emit();
//!             }
//!         }
//!         ravelin2::abort_if_errors();
//!         Ok(options.expand()) // a proc_macro2::TokenStream
//!     })
//! }
//! ```
//!
//! ## `?` in a macro's body
//!
//! `#[ravelin]` keeps the function's signature as written, so its body
//! must give the declared `TokenStream`. [`try_expand`] is the one call
//! that runs a closure returning `Result<impl Into<TokenStream>, Error>`:
//! `?` in it takes any error that converts into [`Error`] (a
//! [`Diagnostic`], and syn's and darling's under their features), and an
//! `Err` stops the macro with every diagnostic of it, as an abort does.
//! Next to it:
//!
//! | call | what it does |
//! |---|---|
//! | [`.unwrap_or_abort()`](OrAbort::unwrap_or_abort), [`.expect_or_abort(msg)`](OrAbort::expect_or_abort) | on a `Result` whose error converts into [`Error`], or an `Option`: the value, or a stop with the error (a `None` at the call site) |
//! | [`has_errors()`] | whether an error was emitted so far |
//! | [`abort_with_errors()`] | stops with the errors emitted so far; returns `!` |
//!
//! ## Other libraries' errors, syn 2 included
//!
//! A library that hands its errors over as `compile_error!` invocations
//! (`syn::Error::to_compile_error` of syn 1 and 2, darling's
//! `write_errors`) needs no feature: [`Error::from_compile_errors`] reads
//! the stream back, one diagnostic per invocation, each message and range
//! kept.
//!
//! ```ignore
//! // syn 2
//! let input: syn::DeriveInput = syn::parse(input)
//!     .map_err(|error| ravelin2::Error::from_compile_errors(error.to_compile_error().into()))?;
//! ```
//!
//! # Outside a macro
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

#![cfg_attr(feature = "nightly", feature(proc_macro_diagnostic, proc_macro_span))]

extern crate proc_macro;

mod as_span_range;
mod compile_errors;
mod diagnostic;
mod error;
mod macros;
mod render;
mod result;
mod scope;
mod span_range;

pub use as_span_range::{via, AsSpanRange};
pub use diagnostic::{abort_if_errors, Diagnostic, Level};
pub use error::Error;
pub use result::{abort_with_errors, has_errors, try_expand, OrAbort};
pub use scope::{entry_point, expression_output, item_output, set_fallback};
pub use span_range::{SpanRange, ToSpanRange};
