//! Items that compile as written and must compile the same under
//! `#[ravelin]`: brace groups in the signature, items and settings that a
//! `macro_rules!` builds from fragments (which rustc hands over inside
//! invisible groups), and inner attributes at the top of a body. Every lint
//! is an error here, so an inner `allow` that stopped applying fails the build.

#![deny(warnings)]
// `{ 0 }` and `{ N }` are the point of two fixtures.
#![allow(unused_braces)]

extern crate proc_macro;

use proc_macro::{Literal, TokenStream, TokenTree};
use ravelin::ravelin;

/// `"NAME COUNT"`: who ran, and how many trees it was given.
fn describe(name: &str, input: TokenStream) -> TokenStream {
    let text = format!("{} {}", name, input.into_iter().count());
    TokenTree::Literal(Literal::string(&text)).into()
}

type Ts<const N: usize> = TokenStream;

// A brace group in the return type is not the body.
#[ravelin]
#[proc_macro]
pub fn brace_in_return_type(input: TokenStream) -> Ts<{ 0 }> {
    describe("brace_in_return_type", input)
}

// Nor is one in a `where` clause.
#[ravelin(allow_not_macro)]
fn brace_in_where_clause<const N: usize>(input: TokenStream) -> TokenStream
where
    [(); { N }]: Sized,
{
    describe("brace_in_where_clause", input)
}

#[proc_macro]
pub fn call_brace_in_where_clause(input: TokenStream) -> TokenStream {
    brace_in_where_clause::<3>(input)
}

// `$body:block`: the body arrives inside an invisible group.
macro_rules! with_block_body {
    ($name:ident($input:ident) $body:block) => {
        #[ravelin]
        #[proc_macro]
        pub fn $name($input: TokenStream) -> TokenStream $body
    };
}

with_block_body!(block_body(input) {
    describe("block_body", input)
});

// `#[$attr:meta]`: the attribute's path arrives inside an invisible group.
macro_rules! with_meta_attribute {
    ($attr:meta) => {
        #[ravelin]
        #[$attr]
        pub fn meta_attribute(input: TokenStream) -> TokenStream {
            describe("meta_attribute", input)
        }
    };
}

with_meta_attribute!(proc_macro);

// Settings as `$setting:meta`, `$setting:expr` and `$setting:ident`: all the same.
macro_rules! with_setting {
    ($name:ident, $($setting:tt)*) => {
        #[ravelin($($setting)*)]
        fn $name(input: TokenStream) -> TokenStream {
            describe(stringify!($name), input)
        }
    };
}
macro_rules! setting_meta {
    ($setting:meta) => { with_setting!(setting_meta, $setting); };
}
macro_rules! setting_expr {
    ($setting:expr) => { with_setting!(setting_expr, $setting); };
}
macro_rules! setting_ident {
    ($setting:ident) => { with_setting!(setting_ident, $setting); };
}
macro_rules! settings_meta {
    ($($setting:meta),*) => { with_setting!(settings_meta, $($setting),*); };
}

setting_meta!(allow_not_macro);
setting_expr!(allow_not_macro);
setting_ident!(allow_not_macro);
settings_meta!(allow_not_macro, proc_macro_hack);

#[proc_macro]
pub fn call_settings(input: TokenStream) -> TokenStream {
    let mut results = TokenStream::new();
    for result in [
        setting_meta(input.clone()),
        setting_expr(input.clone()),
        setting_ident(input.clone()),
        settings_meta(input),
    ] {
        results.extend(result);
        results.extend("," .parse::<TokenStream>().unwrap());
    }
    let mut array = TokenStream::new();
    array.extend(std::iter::once(TokenTree::Group(proc_macro::Group::new(
        proc_macro::Delimiter::Bracket,
        results,
    ))));
    array
}

// Inner attributes, an inner doc comment among them, apply to the whole function.
#[ravelin]
#[proc_macro]
pub fn inner_attributes(input: TokenStream) -> TokenStream {
    //! Counts its input.
    #![allow(unused_variables)]
    #![allow(clippy::let_and_return)]
    let unused = 1;
    describe("inner_attributes", input)
}
