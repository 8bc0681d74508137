//! `#[proc_macro_hack]`, an attribute that returns its item unchanged, so
//! that fixtures can carry an attribute whose first identifier is
//! `proc_macro_hack`.

use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn proc_macro_hack(args: TokenStream, item: TokenStream) -> TokenStream {
    if !args.is_empty() {
        panic!("#[proc_macro_hack] takes no arguments");
    }
    item
}
