//! Macros that emit nothing: each kind under `#[ravelin]`, plain, and
//! inside a bare `catch_unwind`, for scale.

use proc_macro::TokenStream;
use ravelin::ravelin;
use std::panic::{self, AssertUnwindSafe};

/// What catching an unwind costs by itself at the users' opt-level: a
/// runtime that stops a macro early by unwinding pays at least this.
fn caught(body: impl FnOnce() -> TokenStream) -> TokenStream {
    match panic::catch_unwind(AssertUnwindSafe(body)) {
        Ok(tokens) => tokens,
        Err(payload) => panic::resume_unwind(payload),
    }
}

#[ravelin]
#[proc_macro_derive(EmptyWrapped)]
pub fn empty_wrapped_derive(_input: TokenStream) -> TokenStream {
    TokenStream::new()
}

#[proc_macro_derive(EmptyPlain)]
pub fn empty_plain_derive(_input: TokenStream) -> TokenStream {
    TokenStream::new()
}

#[proc_macro_derive(EmptyCaught)]
pub fn empty_caught_derive(_input: TokenStream) -> TokenStream {
    caught(TokenStream::new)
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

#[proc_macro]
pub fn empty_caught(_input: TokenStream) -> TokenStream {
    caught(TokenStream::new)
}
