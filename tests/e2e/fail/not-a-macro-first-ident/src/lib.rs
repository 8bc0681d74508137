//! Only the first identifier in an attribute counts: none of these is a procedural macro attribute.

extern crate proc_macro;

use e2e_inspect::inspect;
use proc_macro::TokenStream;
use proc_macro_hack::proc_macro_hack;
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

/// #[proc_macro]
#[inspect(received)]
#[ravelin(assert_unwind_safe,)]
#[inspect(returned)]
#[self::proc_macro_hack]
#[doc(alias = "proc_macro_derive")]
#[cfg_attr(all(), allow(unused_mut))]
fn helper(mut input: TokenStream) -> TokenStream {
    input
}

#[proc_macro]
pub fn echo(input: TokenStream) -> TokenStream {
    helper(input)
}
