extern crate proc_macro;

use ravelin::ravelin;

// The C++ core fails to allocate while it reads the body.
#[ravelin]
#[proc_macro]
pub fn m(input: proc_macro::TokenStream) -> proc_macro::TokenStream {
    ravelin_inject_out_of_memory;
    input
}
