//! Macros that emit nothing, in pairs that differ only in `#[ravelin]`.

use proc_macro::TokenStream;
use ravelin::ravelin;

#[ravelin]
#[proc_macro_derive(EmptyWrapped)]
pub fn empty_wrapped_derive(_input: TokenStream) -> TokenStream {
    TokenStream::new()
}

#[proc_macro_derive(EmptyPlain)]
pub fn empty_plain_derive(_input: TokenStream) -> TokenStream {
    TokenStream::new()
}

#[ravelin]
#[proc_macro]
pub fn empty_wrapped(_input: TokenStream) -> TokenStream {
    TokenStream::new()
}

#[proc_macro]
pub fn empty_plain(_input: TokenStream) -> TokenStream {
    TokenStream::new()
}
