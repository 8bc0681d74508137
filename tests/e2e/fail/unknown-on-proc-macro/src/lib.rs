//! An unknown setting after a valid one, on a procedural macro.

extern crate proc_macro;

use e2e_inspect::inspect;
use proc_macro::TokenStream;
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

#[inspect(received)]
#[ravelin(allow_not_macro, foo,)]
#[inspect(returned)]
#[proc_macro]
pub fn echo(input: TokenStream) -> TokenStream {
    input
}

#[allow(dead_code)]
fn call(input: TokenStream) -> TokenStream {
    echo(input)
}
