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
//! | [`warning!(at, "...", args)`](warning!) / [`Diagnostic::warning`] | a warning (on stable Rust a `deprecated` lint, which `-D warnings` makes an error) |
//! | [`.help(..)`](Diagnostic::help), [`.note(..)`](Diagnostic::note), [`.span_help(at, ..)`](Diagnostic::span_help), [`.span_note(at, ..)`](Diagnostic::span_note) | sub-diagnostics |
//! | [`abort!(at, "...", args)`](abort!) | `error!(...).abort()` |
//! | [`abort_if_errors()`] | stop now if an error was emitted |
//! | [`set_fallback(tokens)`](set_fallback) | the output when the macro aborts |
//! | [`item_output()`], [`expression_output()`], [`type_output()`], [`pattern_output()`] | where the output goes |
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
//! Every token of that output resolves to what it means whatever the
//! consumer's crate defines: the path is `::core::compile_error`, its names
//! resolved with the hygiene of `Span::mixed_site()`, so a consumer's own
//! `compile_error!` macro, `#![no_std]`, `#![no_implicit_prelude]` and every
//! edition from 2015 on change nothing. (From a consumer of edition 2015, the
//! macro's own crate must be of edition 2018 or later: the path takes its
//! edition.) rustc adds "this error originates in the macro" to an error
//! at the consumer's tokens, as it does at the call site.
//!
//! There is no stable way to point a help at a second place: a `span_help`
//! or `span_note` is a plain help or note on stable Rust.
//!
//! Nor is there a stable way to report a warning. A warning is shown as a
//! deprecation warning, ``use of deprecated macro `warning`: MESSAGE``, at
//! the first span of its range, made of a few items added to the output;
//! so it shows only where items fit and change nothing:
//!
//! | the output's position | warnings on stable Rust |
//! |---|---|
//! | [`item_output`] | shown |
//! | [`expression_output`] | shown only when there are errors too: the block that holds them makes a value of what may have been a place (`my_macro!(v)[0] = 1`), so without errors they are dropped |
//! | [`type_output`], [`pattern_output`], not declared | dropped |
//!
//! Being a lint, such a warning follows the consumer's lint levels: `-D
//! warnings`, `#![deny(warnings)]` and `#![deny(deprecated)]` make it an
//! error and fail the build; `#![allow(deprecated)]` hides it. rustc shows
//! no lint at a span that a derive or an attribute made, such as
//! [`SpanRange::call_site`] there: point the warning at the consumer's
//! tokens.
//!
//! ## Where the output goes
//!
//! A `compile_error!` is valid where items and statements go. Elsewhere
//! the macro declares its position first, and every error shows:
//!
//! | declared | a failed output |
//! |---|---|
//! | nothing, or [`item_output`] | `FALLBACK compile_error!{..} compile_error!{..}` |
//! | [`expression_output`] | `{ compile_error!{..}; compile_error!{..}; FALLBACK }` |
//! | [`type_output`] | `<[FALLBACK; { compile_error!{..}; 0 }] as ::core::iter::IntoIterator>::Item`, which is the fallback's type |
//! | [`pattern_output`] | the errors as one invocation; a pattern cannot also hold the fallback |
//!
//! A macro under `#[proc_macro_hack]` is an expression from the start. A
//! run's position is the one it declared last; a run that declares none
//! takes the one declared by the first of the helpers it called (with
//! `#[ravelin(allow_not_macro)]`) that declared or took one, so a helper
//! that knows where the output goes can declare it for the macro.
//!
//! ## Aborting
//!
//! An abort unwinds to the macro's [`entry_point`] without a panic message.
//! Two places cannot unwind:
//!
//! - a `Drop` that runs while the thread unwinds (an abort or a panic on
//!   its way out): there [`Diagnostic::emit`], [`set_fallback`] and
//!   [`abort_if_errors`] are safe (the last returns, as the run is stopping
//!   already), but [`Diagnostic::abort`] and [`abort!`] would unwind a
//!   second time, which kills the compiler; they print the run's errors on
//!   stderr with the reason and stop the compiler at once (`SIGABRT`). A
//!   helper under `#[ravelin(allow_not_macro)]` that the `Drop` calls has a
//!   run of its own inside the `Drop`, and its aborts stop only the helper;
//! - a build with `-C panic=abort`, where nothing unwinds: an abort prints
//!   the run's errors on stderr with the reason and stops the compiler.
//!   Emitted errors without an abort are reported as usual.
//!
//! A stop needs an error: a stop with none, such as a warning's
//! [`abort`](Diagnostic::abort) with no error before it, would end the
//! macro while the build goes on as if it had worked, so it panics, naming
//! the call, as [`abort_with_errors`] and [`try_expand`] do.
//!
//! A panic of your own, after the macro recorded something, loses none of
//! it: the output is what an abort gives, the fallback and every
//! diagnostic, followed by the panic as an error at the macro's call,
//! `proc macro panicked` with its message, as rustc reports one. A panic
//! before anything was recorded reaches rustc unchanged. A panic that
//! passes through a helper under `#[ravelin(allow_not_macro)]` hands the
//! helper's diagnostics to the macro, and they are reported even when the
//! macro catches the panic.
//!
//! ## The `nightly` feature
//!
//! With `features = ["nightly"]`, on a nightly compiler, diagnostics go
//! through the compiler's own diagnostic API: warnings are real warnings,
//! in any position, helps and notes are real sub-diagnostics, and
//! `span_help` and `span_note` point at their own spans. The output is then
//! the fallback or the returned stream alone, except that an expression, a
//! type or a pattern with neither ends in the last error's
//! `compile_error!`, which stands for it. rust-analyzer's procedural macro
//! server drops what goes through that API, so there the output is the
//! stable one, every error a `compile_error!`.
//!
//! ## Importing the macros
//!
//! `error!` and `warning!` share their names with the macros of the `log`
//! and `tracing` crates. `use ravelin2::*;` next to `use log::*;` (or
//! `tracing::*`) makes each name ambiguous, and rustc rejects the call; name
//! the macros (`use ravelin2::{abort, error};`) or call them by path
//! (`ravelin2::error!(..)`).
//!
//! ## What no output can guard against
//!
//! These depend on the consumer's crate, and no output of a procedural
//! macro avoids them on stable Rust:
//!
//! - A consumer that owns `core`. A crate that renames a dependency to
//!   `core` in its `Cargo.toml` (one that re-exports `core` and adds a
//!   `compile_error!` of its own), or writes `extern crate self as core;`,
//!   decides what `::core` names in it, for every macro: the errors go to
//!   its `compile_error!`, which may drop them and let the build go on.
//!   The `nightly` feature reports errors through the compiler instead,
//!   except the one that stands for a missing expression, type or pattern.
//! - A consumer's attribute named `deprecated`. A crate that imports an
//!   attribute macro named `deprecated` makes the attribute of every
//!   warning's output ambiguous, and the build fails with ``error[E0659]:
//!   `deprecated` is ambiguous`` at the macro's call. The compiler's own
//!   attribute has no path that would name it apart. The `nightly` feature
//!   needs no attribute.
//! - Lint levels under the `nightly` feature. Warnings are then the
//!   compiler's own, not the `deprecated` lint: `-D warnings` and
//!   `#![deny(warnings)]` do not make them errors, `#[allow(deprecated)]`
//!   does not hide them, `#[expect(deprecated)]` reports its expectation
//!   unfulfilled, and `cargo doc` shows them, where it shows no lint.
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
//! The diagnostic functions belong to a run of [`entry_point`] on the
//! thread that runs it. Called anywhere else, they panic with a message
//! that says to put `#[ravelin]` on the macro's entry function and to report
//! from its thread; rustc reports that panic at the macro's call. A thread
//! that the macro spawns has no run: it can send its messages back as text,
//! to be reported on the macro's thread (spans and diagnostics cannot cross
//! threads). A helper function that needs a run of its own gets one from
//! `#[ravelin(allow_not_macro)]`; it must then return `TokenStream`.
//!
//! Only procedural macro crates use this crate: it names the compiler's
//! `proc_macro` library, whose types work only while a macro runs. That is
//! also why the examples in this documentation are compiled but not run.

#![forbid(unsafe_code)]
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
pub use scope::{
    entry_point, expression_output, item_output, pattern_output, set_fallback, type_output,
};
pub use span_range::{SpanRange, ToSpanRange};
