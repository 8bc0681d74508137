extern crate proc_macro;

use ravelin::ravelin;

// The host's callback panics when the core asks for the body's first tree.
#[ravelin]
#[proc_macro]
pub fn m(input: proc_macro::TokenStream) -> proc_macro::TokenStream {
    ravelin_inject_host_panic;
    input
}
