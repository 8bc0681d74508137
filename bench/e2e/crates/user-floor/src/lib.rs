use bench_floor::floor;
use proc_macro::TokenStream;

#[floor]
#[proc_macro]
pub fn my_macro(input: TokenStream) -> TokenStream {
    input
}
