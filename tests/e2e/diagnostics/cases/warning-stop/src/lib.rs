//! A stop needs an error: a warning has no `abort`, so a macro cannot stop
//! with only a warning and leave the build green.

extern crate proc_macro;

use proc_macro::TokenStream;
use ravelin::ravelin;
use ravelin2::{warning, SpanRange};

#[ravelin]
#[proc_macro]
pub fn warning_stop(_input: TokenStream) -> TokenStream {
    warning!(SpanRange::call_site(), "a stop with only a warning").abort()
}
