//! Items that compile as written and must compile the same under
//! `#[ravelin]`: brace groups in the signature, items and settings that a
//! `macro_rules!` builds from fragments (which rustc hands over inside
//! invisible groups), inner attributes at the top of a body, and items that
//! other macros make, each beside the same item written out by hand. Every
//! lint is an error here, so an inner `allow` that stopped applying fails
//! the build.

#![deny(warnings)]
// `{ 0 }` and `{ N }` are the point of two fixtures.
#![allow(unused_braces)]

extern crate proc_macro;

use e2e_inspect::{inspect, relay};
use proc_macro::{Literal, TokenStream, TokenTree};
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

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

// Items that other macros make, each next to the same item written out by
// hand. `#[inspect(returned_NAME, no_probe)]` records what `#[ravelin]`
// gave back for both; the harness compares the two (fragments/by-hand).

// `$vis`, `$ty` and `$lifetime` in the signature: each arrives inside an
// invisible group (an empty one for an empty `$vis`). A `#[proc_macro]`
// must stay `pub`, and the helper's lifetime must stay declared.
macro_rules! signature_fragments {
    ($vis:vis $name:ident -> $output:ty) => {
        #[ravelin]
        #[inspect(returned_signature_fragments, no_probe)]
        #[proc_macro]
        $vis fn $name(input: TokenStream) -> $output {
            describe("signature_fragments", input)
        }
    };
}

signature_fragments!(pub signature_fragments -> TokenStream);

#[ravelin]
#[inspect(returned_signature_fragments_by_hand, no_probe)]
#[proc_macro]
pub fn signature_fragments_by_hand(input: TokenStream) -> TokenStream {
    describe("signature_fragments", input)
}

macro_rules! lifetime_fragments {
    ($vis:vis, $lifetime:lifetime, $text:ty, $name:ident) => {
        #[ravelin(allow_not_macro)]
        #[inspect(returned_lifetime_fragments, no_probe)]
        $vis fn $name<$lifetime>(input: TokenStream, label: &$lifetime $text) -> TokenStream {
            describe(label, input)
        }
    };
}

lifetime_fragments!(, 'label, str, lifetime_fragments);

#[ravelin(allow_not_macro)]
#[inspect(returned_lifetime_fragments_by_hand, no_probe)]
fn lifetime_fragments_by_hand<'label>(input: TokenStream, label: &'label str) -> TokenStream {
    describe(label, input)
}

#[proc_macro]
pub fn call_lifetime_fragments(input: TokenStream) -> TokenStream {
    let by_hand = lifetime_fragments_by_hand(input.clone(), "lifetime_fragments").to_string();
    let generated = lifetime_fragments(input, "lifetime_fragments");
    assert_eq!(generated.to_string(), by_hand);
    generated
}

// `$($t:tt)*` hands the item over token for token.
macro_rules! token_trees {
    ($($tree:tt)*) => { $($tree)* };
}

token_trees! {
    #[ravelin]
    #[inspect(returned_token_trees, no_probe)]
    #[proc_macro]
    pub fn token_trees(input: TokenStream) -> TokenStream {
        #![allow(unused_variables)]
        let unused = 1;
        describe("token_trees", input)
    }
}

#[ravelin]
#[inspect(returned_token_trees_by_hand, no_probe)]
#[proc_macro]
pub fn token_trees_by_hand(input: TokenStream) -> TokenStream {
    #![allow(unused_variables)]
    let unused = 1;
    describe("token_trees", input)
}

// `$item:item` with `#[ravelin]` inside the fragment, and with it outside,
// written by the macro before the fragment.
macro_rules! item_fragment {
    ($item:item) => { $item };
}

item_fragment! {
    #[ravelin]
    #[inspect(returned_item_inside, no_probe)]
    /// Documented.
    #[proc_macro]
    pub fn item_inside(input: TokenStream) -> TokenStream {
        describe("item_fragment", input)
    }
}

macro_rules! ravelin_on_item {
    ($item:item) => {
        #[ravelin]
        #[inspect(returned_item_outside, no_probe)]
        $item
    };
}

ravelin_on_item! {
    /// Documented.
    #[proc_macro]
    pub fn item_outside(input: TokenStream) -> TokenStream {
        describe("item_fragment", input)
    }
}

#[ravelin]
#[inspect(returned_item_by_hand, no_probe)]
/// Documented.
#[proc_macro]
pub fn item_by_hand(input: TokenStream) -> TokenStream {
    describe("item_fragment", input)
}

// Another attribute macro before `#[ravelin]`: the item comes back from it
// unchanged, with every group rebuilt, or inside an invisible group.
#[relay]
#[ravelin]
#[inspect(returned_relayed, no_probe)]
#[proc_macro]
pub fn relayed(input: TokenStream) -> TokenStream {
    describe("relayed", input)
}

#[relay(rebuilt)]
#[ravelin]
#[inspect(returned_relayed_rebuilt, no_probe)]
#[proc_macro]
pub fn relayed_rebuilt(input: TokenStream) -> TokenStream {
    describe("relayed", input)
}

#[relay(invisible)]
#[ravelin]
#[inspect(returned_relayed_invisible, no_probe)]
#[proc_macro]
pub fn relayed_invisible(input: TokenStream) -> TokenStream {
    describe("relayed", input)
}

#[ravelin]
#[inspect(returned_relayed_by_hand, no_probe)]
#[proc_macro]
pub fn relayed_by_hand(input: TokenStream) -> TokenStream {
    describe("relayed", input)
}

// An `$e:expr` among the body's trees keeps its precedence: `$e * 2` with
// `$e` = `1 + 1` is 4, with inner attributes at the top of the body or not.
macro_rules! expression_in_body {
    ($name:ident, $e:expr) => {
        #[ravelin]
        #[proc_macro]
        pub fn $name(input: TokenStream) -> TokenStream {
            #![allow(unused_variables)]
            let unused = 1;
            let value: usize = $e * 2;
            describe(&value.to_string(), input)
        }
    };
    ($name:ident, $e:expr, no inner attributes) => {
        #[ravelin]
        #[proc_macro]
        pub fn $name(input: TokenStream) -> TokenStream {
            let value: usize = $e * 2;
            describe(&value.to_string(), input)
        }
    };
}

expression_in_body!(expression_after_inner_attributes, 1 + 1);
expression_in_body!(expression_in_body, 1 + 1, no inner attributes);
