use proc_macro::TokenStream;
use ravelin::ravelin;

#[ravelin]
#[proc_macro]
pub fn answer(_input: TokenStream) -> TokenStream {
    "42".parse().unwrap()
}
