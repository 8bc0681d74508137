use bench_peer::peer;
use proc_macro::TokenStream;

#[peer]
#[proc_macro]
pub fn my_macro(input: TokenStream) -> TokenStream {
    input
}
