use proc_macro::TokenStream;
use ravelin::ravelin;

#[ravelin]
#[proc_macro]
pub fn my_macro(input: TokenStream) -> TokenStream {
    input
}
