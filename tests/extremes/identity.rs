//! `#[identity]`: returns the item it is given and ignores its arguments.
//! The least any attribute costs: rustc hands the item over and parses what
//! comes back, whatever the attribute does in between.

extern crate proc_macro;

use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn identity(_args: TokenStream, item: TokenStream) -> TokenStream {
    item
}
