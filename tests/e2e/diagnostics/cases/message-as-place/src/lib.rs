//! The place left out: with syn's `ToTokens` types in the build, a message
//! where the place goes must still not compile.

extern crate proc_macro;

use proc_macro::TokenStream;
use ravelin::ravelin;
use ravelin2::error;

#[ravelin]
#[proc_macro]
pub fn options(input: TokenStream) -> TokenStream {
    let name: syn::Ident = syn::parse(input).unwrap();
    let name = name.to_string();
    error!("unknown option `{}`", name).emit();
    TokenStream::new()
}
