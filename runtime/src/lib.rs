//! The runtime of `#[ravelin]`: report errors at the user's tokens from
//! anywhere in your macro, several at once, stop early when there is no
//! point going on, and keep the user's item alive when the macro fails.
//!
//! `#[ravelin]` turns the body of your macro's entry function into a closure
//! and hands it to [`entry_point`], which runs it. While it runs, the
//! functions of this crate record diagnostics; when it ends, they become
//! part of the macro's output, at the tokens they point at.
//!
//! <!-- fixture: my-macros -->
//! ```ignore
//! use proc_macro::{Delimiter, TokenStream, TokenTree};
//! use ravelin::ravelin;
//! use ravelin2::{abort, report, OutputPosition};
//!
//! /// `Type::VARIANTS`, the names of an enum's variants, none with fields.
//! #[ravelin]
//! #[proc_macro_derive(Variants)]
//! pub fn derive_variants(input: TokenStream) -> TokenStream {
//!     ravelin2::set_output_position(OutputPosition::Items); // a derive's output is items
//!     let trees: Vec<TokenTree> = input.into_iter().collect();
//!     let keyword = trees
//!         .iter()
//!         .position(|tree| is(tree, "enum") || is(tree, "struct") || is(tree, "union"));
//!     let keyword = keyword.expect("rustc derives only these");
//!     if !is(&trees[keyword], "enum") {
//!         abort!(&trees[keyword], "`Variants` goes on an enum"); // stop here
//!     }
//!     let mut names = Vec::new();
//!     let mut named = false; // the current variant's name is read
//!     if let Some(TokenTree::Group(body)) = trees.last() {
//!         for tree in body.stream() {
//!             match &tree {
//!                 TokenTree::Punct(punct) if punct.as_char() == ',' => named = false,
//!                 TokenTree::Ident(name) if !named => {
//!                     names.push(name.to_string());
//!                     named = true;
//!                 }
//!                 TokenTree::Group(fields) if named && fields.delimiter() != Delimiter::Bracket => {
//!                     let name = &names[names.len() - 1];
//!                     // Reported; the loop goes on to the next variant.
//!                     report!(fields, "`Variants` takes no fields";
//!                         help = "remove the fields of `{}`", name);
//!                 }
//!                 _ => {}
//!             }
//!         }
//!     }
//!     ravelin2::abort_if_errors(); // stop if anything was wrong
//!     let code = format!(
//!         "impl {} {{ pub const VARIANTS: &'static [&'static str] = &{:?}; }}",
//!         trees[keyword + 1],
//!         names
//!     );
//!     code.parse().unwrap()
//! }
//!
//! fn is(tree: &TokenTree, word: &str) -> bool {
//!     matches!(tree, TokenTree::Ident(ident) if ident.to_string() == word)
//! }
//! ```
//!
//! A crate that depends on it (as `my-macros`) and misuses it twice:
//!
//! <!-- fixture: my-crate, uses my-macros -->
//! ```ignore
//! use my_macros::Variants;
//!
//! #[derive(Variants)]
//! pub enum Colour {
//!     Red,
//!     Rgb(u8, u8, u8),
//!     Named { name: &'static str },
//! }
//!
//! #[derive(Variants)]
//! pub struct Point;
//!
//! pub fn uses() -> (Colour, Point) {
//!     (Colour::Red, Point)
//! }
//! ```
//!
//! rustc reports each error, in the order emitted, at the tokens it names; a
//! derive adds to its item, so `uses` compiles. The derive declares its
//! output's position, so each error reads as syn's do. On stable Rust and on
//! 1.63 alike:
//!
//! <!-- rustc output of my-crate on stable nightly msrv -->
//! ```text
//! error: `Variants` takes no fields
//!
//!          = help: remove the fields of `Rgb`
//!  --> src/lib.rs:6:8
//!   |
//! 6 |     Rgb(u8, u8, u8),
//!   |        ^^^^^^^^^^^^
//!
//! error: `Variants` takes no fields
//!
//!          = help: remove the fields of `Named`
//!  --> src/lib.rs:7:11
//!   |
//! 7 |     Named { name: &'static str },
//!   |           ^^^^^^^^^^^^^^^^^^^^^^
//!
//! error: `Variants` goes on an enum
//!   --> src/lib.rs:11:5
//!    |
//! 11 | pub struct Point;
//!    |     ^^^^^^
//! ```
//!
//!
//! The end-to-end suite builds these examples (the HTML comments before the
//! blocks name them) and compares rustc's output with what is shown here.
//!
//! # Reporting errors
//!
//! | call | what it does |
//! |---|---|
//! | [`error!(at, "...", args)`](error!) / [`Diagnostic::error`] | an error, to `.emit()` (the macro goes on), `.abort()` (it stops) or turn into an [`Error`] |
//! | [`warning!(at, "...", args)`](warning!) / [`Diagnostic::warning`] | a warning (on stable Rust, where it shows: [`OutputPosition`](OutputPosition#warnings-on-stable-rust)) |
//! | `error!(at, "...", args; help = "...", args; note = "...")` | helps and notes in the same call |
//! | [`report!(at, "...", args; help = ..)`](report!), [`report_warning!`] | `error!(..).emit()` in one call: report and go on |
//! | [`result.or_report()`](OrReport::or_report) | go on past a failed result: its error reported, its value as an `Option` |
//! | [`Error::new(at, "...")`](Error::new) | an error as a value, to return, combine or abort with |
//! | [`.help(..)`](Diagnostic::help), [`.note(..)`](Diagnostic::note), [`.span_help(at, ..)`](Diagnostic::span_help), [`.span_note(at, ..)`](Diagnostic::span_note) | sub-diagnostics |
//! | [`.help_did_you_mean(name, candidates)`](Diagnostic::help_did_you_mean), [`closest_match`] | ``did you mean `..`?`` for a misspelt name |
//! | [`.level()`](Diagnostic::level), [`.message()`](Diagnostic::message), [`.span_range()`](Diagnostic::span_range), [`.children()`](Diagnostic::children) | what a diagnostic holds: an error (`Diagnostic`) or a warning (`Diagnostic<WarningLevel>`), its text, its place, its helps and notes |
//! | [`set_fallback(tokens)`](set_fallback) | the output when the macro stops |
//! | [`set_output_position(OutputPosition::..)`](set_output_position) | where the output goes, so that every error shows there |
//!
//! `at` is a place, anything [`ToSpanRange`]: a span, a token, a group, a
//! whole stream, or a [`SpanRange`] from a first span to a last; with the
//! `proc-macro2` feature, also `proc_macro2`'s spans, tokens and streams, and
//! any syn node by name, `SpanRange::of_tokens(&node)`,
//! as `syn::Error::new_spanned` takes it. A message where the place goes
//! does not compile, whatever features the build has.
//!
//! Every error is reported, in the order emitted, each at its own tokens.
//! When the macro stops, its output is the fallback (or nothing) followed
//! by the errors; when it returns normally after emitting errors, it is
//! what it returned followed by the errors (see [`entry_point`]).
//!
//! # Stopping
//!
//! Three ways, each for its own case:
//!
//! | call | when |
//! |---|---|
//! | [`abort!(at, ..)`](abort!), [`Diagnostic::abort`] | report this error and stop here: going on makes no sense |
//! | [`abort_if_errors()`] | stop after collecting, if any error was emitted |
//! | an `Err` in [`try_expand`], through `?` or [`ensure!`] | stop with a library's error, or with your own as a value |
//! | [`Error::abort`] | stop with an error in hand, outside `try_expand` |
//!
//! ## What rustc shows on stable Rust
//!
//! Each error is a `compile_error!{"..."}` in the output, its first token at
//! the first span of the range and its last at the last span, so rustc
//! underlines the whole range. Helps and notes are part of the message:
//! after a line of spaces, each an `= help:` or `= note:` line indented 9
//! spaces (11 in a warning), above the `-->` line, as the output at the top
//! shows (its line of spaces left out). The `nightly` feature gives rustc's
//! own layout, below the snippet.
//!
//! Every token of that output resolves to what it means whatever the
//! consumer's crate defines: a consumer's own `compile_error!` macro or `mod
//! core`, `#![no_std]`, `#![no_implicit_prelude]` and every edition from 2015
//! on change nothing, when the macro's crate is of edition 2018 or later.
//! How depends on the position (see [Where the output
//! goes](#where-the-output-goes)):
//!
//! | the output's position | the error's path | what rustc adds |
//! |---|---|---|
//! | declared items or type | `ravelin2_core::compile_error`, after an `extern crate core as ravelin2_core;` in a block of the output's own, every token at the span it was given | nothing: the error reads as syn's do |
//! | declared expression | `core::compile_error`, after an `extern crate core;` in the output's block, every token at the span it was given | nothing: the error reads as syn's do |
//! | a pattern, or not declared | `::core::compile_error`, resolved with the hygiene of `Span::mixed_site()`, which gives `::core` the edition of the macro's crate (from a consumer of edition 2015 with `std`, or from one of any edition with a `mod core` of its own, that crate must be of edition 2018 or later, as for a type's `::core::iter::IntoIterator`) | "this error originates in the macro", and under a derive a label "in this derive macro expansion" |
//!
//! An expression's path starts with `core` itself: in the argument of an
//! eager macro (`concat!`, `format!`, `include_str!`), rustc expands the
//! output without defining its items, so an alias would not be seen there,
//! and `core` is the consumer's, from the extern prelude; elsewhere the
//! block's `extern crate core;` shadows any `core` the consumer defines.
//! In such an argument rustc then also says that the expansion is no
//! literal (``expected a literal``, ``format argument must be a string
//! literal``), after the macro's errors.
//!
//! A pattern cannot hold a block, and an output whose position is not
//! declared may be in any position, where only one macro invocation fits
//! everywhere. `::core::compile_error!` at the error's own spans, as syn
//! writes it, fails from a consumer of edition 2015 with `std` ("cannot find
//! `core` in the crate root").
//!
//! There is no stable way to point a help at a second place: a `span_help`
//! or `span_note` is a plain help or note on stable Rust.
//!
//! Nor is there a stable way to report a warning: it is shown as a
//! deprecation warning, in the positions where the items that make one fit.
//! Where it shows, where it is dropped and how the consumer's lint levels
//! treat it: [`OutputPosition`'s docs](OutputPosition#warnings-on-stable-rust).
//!
//! ## Where the output goes
//!
//! The macro declares its position first, with [`set_output_position`],
//! and every error shows there:
//!
//! | declared | a failed output |
//! |---|---|
//! | [`OutputPosition::Items`] | `FALLBACK const _: () = { extern crate core as ravelin2_core; ravelin2_core::compile_error!{..}; .. };` |
//! | [`OutputPosition::Expression`] | `{ { extern crate core; core::compile_error!{..}; ..; } FALLBACK }`, or without a fallback `{ extern crate core; core::compile_error!{..}; ..; core::compile_error!{..} }` |
//! | [`OutputPosition::Type`] | `<[FALLBACK; { extern crate core as ravelin2_core; ravelin2_core::compile_error!{..}; 0 }] as ::core::iter::IntoIterator>::Item`, which is the fallback's type (`()` without one) |
//! | [`OutputPosition::Pattern`] | the errors as one `::core::compile_error!{..}`; a pattern cannot also hold the fallback |
//! | nothing | the errors as one `::core::compile_error!{..}`, then the fallback |
//!
//! Declare [`OutputPosition::Items`] for a derive, whose output is always items, and
//! for an attribute or a function-like macro among a module's items or in a
//! block's statements. Not in an `impl`, trait or `extern` block: `const _`
//! is no item there (rustc reports "`const` items in this context need a
//! name", or "extern items cannot be `const`"); a macro used there declares
//! nothing.
//!
//! An output whose position is not declared, but that (the fallback when
//! the macro stopped) starts past its outer attributes as only a module's
//! item can, is rendered as items, warnings and all: `struct`, `enum`,
//! `union NAME`, `trait`, `mod`, `use`, `extern crate`, `macro_rules!`,
//! `const _:`, `unsafe impl`, `unsafe trait`, and `impl` followed by `<`,
//! or by a path and then `for` or a body, each after a visibility or not.
//! That is the output of the usual derive. What an `impl`, trait or
//! `extern` block may hold too (`fn NAME`, `const NAME:`, `type`,
//! `static`), a type (`fn(`, `impl Trait`), a block (`const {`, `unsafe
//! {`) and an empty output stay undeclared.
//!
//! Any other output whose position is not declared is valid among items, as a
//! statement, in an expression, in a type and in a pattern, and shows every
//! error there. One case no output can serve, as rustc parses an
//! expression's, a type's or a pattern's output as one node and items as
//! items: there, a fallback or a returned stream after the errors makes
//! rustc also report ``macro expansion ignores `0u8` and any tokens
//! following`` (with `0u8` the fallback's first token; the context table's
//! rows of undeclared expressions, types and patterns show it). Declare the
//! position ([`OutputPosition::Expression`], `Type` or `Pattern`) for such a
//! macro.
//!
//! A macro under `#[proc_macro_hack]` is an expression from the start. A
//! position that a helper (with `#[ravelin(allow_not_macro)]`) declares is
//! the helper's own: a derive may build an expression inside an item, so the
//! macro's output takes only the position the macro declared. When the
//! macro declares none and a helper it called declared an expression, a
//! type or a pattern, the errors stand for the whole output, as one
//! invocation without the fallback, which shows them in the helper's
//! position and in every other.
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
//! Every stop carries an error, so a stopped macro always fails the build:
//! only an error has [`abort`](Diagnostic::abort), [`abort_if_errors`]
//! stops only after one, and an [`Error`] holds at least one.
//!
//! ```compile_fail,E0599
//! # extern crate proc_macro;
//! fn stop_with_a_warning(at: proc_macro::Span) -> ! {
//!     ravelin2::warning!(at, "only a warning").abort()
//! }
//! ```
//!
//! A panic of your own, after the macro recorded something, loses none of
//! it: the output is what an abort gives, the fallback and every
//! diagnostic, followed by the panic as an error at the macro's call,
//! `proc macro panicked` with its message, as rustc reports one. A panic
//! before anything was recorded reaches rustc unchanged. A payload whose
//! `Drop` panics in turn is leaked, not dropped, once its panic became an
//! error, so that nothing unwinds out of the run. A panic that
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
//! the fallback or the returned stream alone, except that an output with
//! neither, unless declared as items, ends in the last error's
//! `compile_error!` in the stable form of its position, which stands for it
//! (an expression, a type or a pattern cannot be empty, nor can an output
//! whose position is not declared, which may be one): that error shows as
//! on stable Rust. Declare [`OutputPosition::Items`] to keep every error
//! real. rust-analyzer's procedural macro server drops what goes through
//! that API, so there the output is the stable one, every error a
//! `compile_error!`.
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
//! These depend on the consumer's crate or on where it calls the macro, and
//! no output of a procedural macro avoids them on stable Rust. Each is a
//! case of the end-to-end suite, named here, that shows what rustc prints.
//!
//! - A consumer that owns `core`. A crate that renames a dependency to
//!   `core` in its `Cargo.toml` (one that re-exports `core` and adds a
//!   `compile_error!` of its own), or writes `extern crate self as core;`,
//!   decides what `::core` names in it, for every macro: the errors go to
//!   its `compile_error!`, which may drop them and let the build go on.
//!   The `nightly` feature reports errors through the compiler instead,
//!   except the one that stands for a missing expression, type or pattern.
//!   Cases `limit-own-core` and `limit-renamed-core`.
//! - An expression in an eager macro's argument, where the consumer has a
//!   `core` of its own or no prelude. rustc defines no item of such an
//!   output, so its `core` is the one where the call is written: a `mod
//!   core` there gives ``cannot find `compile_error` in `core` `` at each
//!   error, and a module under `#![no_implicit_prelude]` ``cannot find
//!   module or crate `core` ``, in place of the messages. Outside eager
//!   arguments, and in them from any other consumer, every message shows.
//!   Case `limit-eager-core`.
//! - A failed type in an impl header. The errors sit in the length of
//!   `<[FALLBACK; ..] as ::core::iter::IntoIterator>::Item`, which rustc's
//!   check of overlapping impls does not see through: beside another impl
//!   of the trait, rustc adds ``E0119 conflicting implementations``. Only
//!   a macro call in the type's
//!   place would give rustc an error type, and its path would resolve
//!   where the consumer wrote the call, with no block to own `core`. Case
//!   `limit-impl-header`.
//! - A warning in a type. The same projection, holding a `#[deprecated]`
//!   item in its length, would show it, but in an impl header it conflicts
//!   with every other impl of the trait, as above, and with the impl's own
//!   type parameter in the type leaves it unconstrained (``E0207``),
//!   turning a green build red; so a type's warnings are dropped on stable
//!   Rust. Case `limit-type-warning`.
//! - A derive's warning at its call site, where the run holds no token of
//!   the consumer's (its output parsed from text, and no diagnostic at the
//!   input): rustc lints no span that the derive made and drops it. A run
//!   does not know that it is a derive's, so neither
//!   `RAVELIN2_DROPPED_WARNINGS` nor plain `test::expand` can say so; a
//!   fixture's `test::Invocation::expand`, which knows the kind, says it
//!   is not shown (`shown_on_stable`). Case `warning-call-site`.
//! - A consumer's attribute named `deprecated`. A crate that imports an
//!   attribute macro named `deprecated` makes the attribute of every
//!   warning's output ambiguous, and the build fails with ``error[E0659]:
//!   `deprecated` is ambiguous`` at the macro's call. The compiler's own
//!   attribute has no path that would name it apart. The `nightly` feature
//!   needs no attribute. Case `limit-deprecated-attribute`.
//! - Lint levels under the `nightly` feature. Warnings are then the
//!   compiler's own, not the `deprecated` lint: `-D warnings` and
//!   `#![deny(warnings)]` do not make them errors, `#[allow(deprecated)]`
//!   does not hide them, `#[expect(deprecated)]` reports its expectation
//!   unfulfilled, and `cargo doc` shows them, where it shows no lint. Case
//!   `limit-lint-levels`.
//!
//! # `?`, `Error` and other libraries
//!
//! `#[ravelin]` keeps the function's signature as written, so its body
//! must give the declared `TokenStream`. [`try_expand`] runs a closure that
//! returns `Result<impl Into<TokenStream>, Error>`: `?` in it takes any
//! error that converts into [`Error`], and an `Err` stops the macro with
//! every diagnostic of it. [`Error`] is one or more errors, never a
//! warning: it comes from an error [`Diagnostic`] (`From`, or `collect()`
//! for several), and from syn's and darling's errors under their features.
//! [`Error::help`] and [`Error::note`] add to each of its errors, and
//! [`Error::to_compile_error`] gives them as tokens to place yourself.
//! [`has_errors`] says whether an error was emitted so far.
//!
//! Six optional features, all off by default, so that the default build
//! depends on nothing: `nightly` (above), for a nightly compiler, and these
//! five. They add up: code that compiles with one off compiles with it on,
//! whatever other crate of the build turns it on. A feature for another
//! crate names its major version:
//!
//! | feature | what it adds |
//! |---|---|
//! | `proc-macro2` | `proc_macro2`'s spans, tokens and streams are places, and `SpanRange::of_tokens` takes any `quote::ToTokens` value (any syn node), from its first token to its last; proc-macro2 and quote have the one major version 1. `set_fallback2`, `try_expand2` and `Error::from_compile_errors2` take and give `proc_macro2`'s streams |
//! | `test` | the module `test`: every function works outside the compiler too, in a unit test under `test::expand`, and `test::check_derive` and its kin check UI fixtures (turns on `proc-macro2`); for a macro crate's `[dev-dependencies]`, so that a build of the macro itself does not compile the module |
//! | `span-locations` | the line and column of each place in `test::expand` (turns on `test` and proc-macro2's own `span-locations`); for a macro crate's `[dev-dependencies]` |
//! | `syn-1` | `From<syn::Error>` (syn 1) for [`Error`], each message of a combined error at its own whole range; so `?` takes a `syn::Result` in [`try_expand`] (turns on `proc-macro2`) |
//! | `darling-0_14` | `From<darling::Error>` (darling 0.14), each of its errors at its own span; darling's `Flag`, `SpannedValue<T>` and `IdentString` are places (turns on `syn-1`) |
//!
//! ```toml
//! ravelin2 = { version = "0.1", features = ["darling-0_14"] }
//! ```
//!
//! <!-- excerpt: examples/builder/macros/src/lib.rs -->
//! ```ignore
//! #[ravelin]
//! #[proc_macro_derive(Builder, attributes(builder))]
//! pub fn derive_builder(input: TokenStream) -> TokenStream {
//!     ravelin2::try_expand(|| builder(input.into()))
//! }
//!
//! /// The derive's logic, over proc_macro2's tokens, so that its unit tests
//! /// run it outside the compiler.
//! fn builder(input: TokenStream2) -> Result<TokenStream2, Error> {
//!     // A derive's output is items: every error then reads as syn's do.
//!     ravelin2::set_output_position(OutputPosition::Items);
//!     let input: syn::DeriveInput = syn::parse2(input)?;
//!     let named = matches!(&input.data,
//!         syn::Data::Struct(data) if matches!(data.fields, syn::Fields::Named(_)));
//!     ravelin2::ensure!(named, input.ident, "`Builder` needs a struct with named fields";
//!         help = "write `struct Name {{ field: Type }}`");
//!     let input = BuilderInput::from_derive_input(&input)?;
//!     let fields = input.data.take_struct().expect("a struct").fields;
//!     for field in &fields {
//!         if let syn::Type::Reference(reference) = &field.ty {
//!             report!(SpanRange::of_tokens(reference), "a builder field must own its value";
//!                 help = "use an owned type, such as `String` for `&str`");
//!         }
//!     }
//!     ravelin2::abort_if_errors();
//!     Ok(expand_builder(&input.ident, &fields))
//! }
//! ```
//!
//! (From `examples/builder` in the repository, which the end-to-end suite
//! builds and tests.)
//!
//! ## syn 2, syn 3 and other libraries
//!
//! A library that hands its errors over as `compile_error!` invocations
//! needs no feature: [`Error::from_compile_errors`] reads the stream back,
//! one diagnostic per invocation, each message and range kept. syn 2 and 3
//! write `::core::compile_error! { "..." }` from `to_compile_error`, syn 1
//! `compile_error! { "..." }`, darling's `write_errors` syn's form.
//!
//! ```no_run
//! # extern crate proc_macro;
//! # #[cfg(feature = "darling-0_14")]
//! # extern crate syn1 as syn;
//! # #[cfg(feature = "darling-0_14")]
//! # fn parse(input: proc_macro::TokenStream) -> Result<syn::DeriveInput, ravelin2::Error> {
//! // syn 2 or 3
//! let input: syn::DeriveInput = syn::parse(input)
//!     .map_err(|error| ravelin2::Error::from_compile_errors(error.to_compile_error().into()))?;
//! # Ok(input)
//! # }
//! # fn main() {}
//! ```
//!
//! (The suite compiles it against syn 1, with the `darling-0_14` feature:
//! syn 2's `parse` and `to_compile_error` are the same calls.)
//!
//! # Testing a macro's errors
//!
//! A UI test's fixture (`tests/ui/NAME.rs`) and its `.stderr` check in a
//! plain `cargo test`, in one call: `test::check_derive`,
//! `test::check_attribute` or `test::check_function_like` hands each
//! invocation in the fixture to the macro's logic as rustc would, runs it
//! outside the compiler, and compares what rustc would print on the
//! toolchains of this build with the `.stderr` (written instead under
//! `TRYBUILD=overwrite`). For finer checks, `test::expand` returns every
//! diagnostic as data: its message, helps and notes, and where rustc shows
//! each. A UI test through the compiler, such as trybuild's, stays the
//! final word. The module `test` says how (with the `test` feature, in the
//! macro crate's `[dev-dependencies]`).
//!
//! # Outside a macro
//!
//! The diagnostic functions belong to a run of [`entry_point`] on the
//! thread that runs it, or of `test::expand` in a unit test. Called
//! anywhere else, they panic with a message that says to put `#[ravelin]`
//! on the macro's entry function and to report from its thread (and, where
//! the compiler is not, how to run the logic in a unit test); rustc reports
//! that panic at the macro's call. A thread
//! that the macro spawns has no run: it can send its messages back as text,
//! to be reported on the macro's thread (spans and diagnostics cannot cross
//! threads). A helper function that needs a run of its own gets one from
//! `#[ravelin(allow_not_macro)]`; it must then return `TokenStream`.
//!
//! Only procedural macro crates use this crate: it names the compiler's
//! `proc_macro` library, whose types work only while a macro runs. That is
//! also why most examples in this documentation are compiled but not run
//! (`no_run`), except those of `test`, which run on `proc_macro2`'s tokens;
//! and why rustdoc leaves out those that are a procedural macro crate or
//! use one (`ignore`): each of those names, in an HTML comment before it,
//! the crate that the end-to-end suite builds of it, or the file of the
//! repository that it is an excerpt of.

// The one exception: `Error` is `Send` and `Sync`, its spans behind a check
// of the thread that made them (see `error.rs`).
#![deny(unsafe_code)]
// Some docs of the `proc-macro2` items link into `test`, which a build
// without the `test` feature leaves out.
#![cfg_attr(not(feature = "test"), allow(rustdoc::broken_intra_doc_links))]
#![cfg_attr(feature = "nightly", feature(proc_macro_diagnostic, proc_macro_span))]

extern crate proc_macro;

mod closest;
mod compile_errors;
mod diagnostic;
mod error;
mod macros;
mod output_position;
mod places;
mod record;
mod render;
mod result;
mod scope;
mod span_range;
// Only for a macro crate's tests: it is as large as the rest of the crate
// to compile, so a build of the macro itself leaves it out.
#[cfg(feature = "test")]
pub mod test;

pub use closest::closest_match;
pub use diagnostic::{
    abort_if_errors, AnyLevel, Diagnostic, ErrorLevel, LevelMarker, WarningLevel,
};
pub use error::{Error, ErrorIntoIter};
pub use output_position::OutputPosition;
pub use record::{Child, ChildKind, Level};
#[cfg(feature = "proc-macro2")]
pub use result::try_expand2;
pub use result::{has_errors, try_expand, OrReport};
#[cfg(feature = "proc-macro2")]
pub use scope::set_fallback2;
pub use scope::{entry_point, set_fallback, set_output_position};
#[cfg(feature = "proc-macro2")]
pub use span_range::LineColumn;
pub use span_range::{SpanRange, ToSpanRange};
