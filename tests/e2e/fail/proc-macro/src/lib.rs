//! Compile-fail cases of `#[ravelin]` in a procedural macro crate, whose
//! macros must stay at its root. Each case starts at its
//! `#[inspect(received_CASE)]`; the `//~` mark under a line is the error
//! rustc must show there (tests/e2e/README.md).
#![allow(dead_code)]

extern crate proc_macro;

use e2e_inspect::inspect;
use proc_macro::TokenStream;
use proc_macro_hack::proc_macro_hack;
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

// unknown-on-proc-macro: An unknown setting after a valid one, on a procedural macro.
#[inspect(received_unknown_on_proc_macro)]
#[ravelin(allow_not_macro, foo,)]
//~                        ^^^ ERROR unknown setting `foo`, expected one of `assert_unwind_safe`, `allow_not_macro`, `proc_macro_hack`
#[inspect(returned_unknown_on_proc_macro)]
#[proc_macro]
pub fn echo(input: TokenStream) -> TokenStream {
    input
}

// not-a-macro-first-ident: Only the first identifier in an attribute counts: none of these is a
// procedural macro attribute.
/// #[proc_macro]
#[inspect(received_not_a_macro_first_ident)]
#[ravelin(assert_unwind_safe,)]
//~ ERROR #[ravelin] attribute can be used only with procedural macros
//~|
//~|   = hint: if you are really sure that #[ravelin] should be applied to this exact function, use #[ravelin(allow_not_macro)]
//~|
#[inspect(returned_not_a_macro_first_ident)]
#[self::proc_macro_hack]
#[doc(alias = "proc_macro_derive")]
#[cfg_attr(all(), allow(unused_mut))]
fn helper(mut input: TokenStream) -> TokenStream {
    input
}
