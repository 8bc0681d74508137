//! Macros of edition 2015 that report an error at each tree they are given,
//! one per output position; `pattern` and `undeclared` name `::core` at the
//! macro's hygiene, and `types` names it in its output.

extern crate proc_macro;
extern crate ravelin;
extern crate ravelin2;

use proc_macro::TokenStream;
use ravelin::ravelin;
use ravelin2::OutputPosition;

fn errors(input: TokenStream, position: Option<OutputPosition>, output: &str) -> TokenStream {
    if let Some(position) = position {
        ravelin2::set_output_position(position);
    }
    for tree in input {
        ravelin2::error!(&tree, "unexpected `{}`", tree).emit();
    }
    ravelin2::abort_if_errors();
    output.parse().unwrap()
}

/// `items!(TREES)`: an error at each tree, among items.
#[ravelin]
#[proc_macro]
pub fn items(input: TokenStream) -> TokenStream {
    errors(input, Some(OutputPosition::Items), "")
}

/// `expression!(TREES)`: an error at each tree, in an expression.
#[ravelin]
#[proc_macro]
pub fn expression(input: TokenStream) -> TokenStream {
    errors(input, Some(OutputPosition::Expression), "0u8")
}

/// `types!(TREES)`: an error at each tree, in a type.
#[ravelin]
#[proc_macro]
pub fn types(input: TokenStream) -> TokenStream {
    errors(input, Some(OutputPosition::Type), "u8")
}

/// `pattern!(TREES)`: an error at each tree, in a pattern.
#[ravelin]
#[proc_macro]
pub fn pattern(input: TokenStream) -> TokenStream {
    errors(input, Some(OutputPosition::Pattern), "_")
}

/// `undeclared!(TREES)`: an error at each tree, no position declared.
#[ravelin]
#[proc_macro]
pub fn undeclared(input: TokenStream) -> TokenStream {
    errors(input, None, "")
}
