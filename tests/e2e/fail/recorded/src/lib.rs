//! Compile-fail cases: `#[ravelin]` misused on an item, which it returns
//! intact after its error, so the cases do not disturb one another. Each
//! case starts at its `#[inspect(received_CASE)]`; the `//~` mark under a
//! line is the error rustc must show there (tests/e2e/README.md).
//! `compile_error!` is the recording one of e2e_inspect, for every case.
#![allow(dead_code)]

use e2e_inspect::compile_error;
use e2e_inspect::{inspect, relay};
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

// comma-eq: A setting given a value: the error is at `=`.
#[inspect(received_comma_eq)]
#[ravelin(allow_not_macro = true)]
//~                       ^ ERROR expected `,`
#[inspect(returned_comma_eq)]
fn comma_eq() -> u8 {
    1
}

// fragment-item-const: A constant passed through `$item:item`, with `#[ravelin]` inside the
// fragment: no body, and the error is at the caller's attribute.
macro_rules! item {
    ($item:item) => { $item };
}

item! {
    #[inspect(received_fragment_item_const)]
    #[ravelin(allow_not_macro)]
    //~ ERROR `#[ravelin]` can be applied only to functions
    #[inspect(returned_fragment_item_const)]
    pub const SEVEN: u8 = 7;
}

// fragment-setting-lifetime: A lifetime passed through `$setting:lifetime` where a setting belongs:
// the error is at the caller's `'`, which rustc gives the span of the whole lifetime.
macro_rules! with_lifetime {
    ($setting:lifetime) => {
        #[inspect(received_fragment_setting_lifetime, no_probe)]
        #[ravelin($setting)]
        #[inspect(returned_fragment_setting_lifetime, no_probe)]
        fn fragment_setting_lifetime() -> u8 {
            1
        }
    };
}

with_lifetime!('allow_not_macro);
//~            ^^^^^^^^^^^^^^^^ ERROR expected identifier

// fragment-setting-meta: A setting passed through `$setting:meta`: the error is at the caller's
// token, which arrives inside an invisible group.
macro_rules! with_meta {
    ($setting:meta) => {
        #[inspect(received_fragment_setting_meta, no_probe)]
        #[ravelin($setting)]
        #[inspect(returned_fragment_setting_meta, no_probe)]
        fn fragment_setting_meta() -> u8 {
            1
        }
    };
}

with_meta!(foo);
//~        ^^^ ERROR unknown setting `foo`, expected one of `assert_unwind_safe`, `allow_not_macro`, `proc_macro_hack`

// fragment-signature: An item whose signature a macro builds from `$vis`, `$lifetime` and `$ty`,
// with settings from the caller: the unknown one is marked where the caller wrote it, and the item
// comes back as received.
macro_rules! helper {
    ($vis:vis fn $name:ident<$lifetime:lifetime>() -> $output:ty, $($setting:tt)*) => {
        #[inspect(received_fragment_signature, no_probe)]
        #[ravelin($($setting)*)]
        #[inspect(returned_fragment_signature, no_probe)]
        $vis fn $name<$lifetime>() -> $output {
            1
        }
    };
}

helper!(pub(crate) fn fragment_signature<'a>() -> u8, allow_not_macro, bar);
//~                                                                    ^^^ ERROR unknown setting `bar`, expected one of `assert_unwind_safe`, `allow_not_macro`, `proc_macro_hack`

// fragment-token-trees: An item passed through `$($tree:tt)*`: a setting given a value is marked at
// the caller's `=`.
macro_rules! token_trees {
    ($($tree:tt)*) => { $($tree)* };
}

token_trees! {
    #[inspect(received_fragment_token_trees)]
    #[ravelin(allow_not_macro = true)]
    //~                       ^ ERROR expected `,`
    #[inspect(returned_fragment_token_trees)]
    fn fragment_token_trees() -> u8 {
        1
    }
}

// ident-group: A parenthesised group where a setting belongs: the whole group is marked.
#[inspect(received_ident_group)]
#[ravelin((allow_not_macro))]
//~       ^^^^^^^^^^^^^^^^^ ERROR expected identifier
#[inspect(returned_ident_group)]
fn ident_group() -> u8 {
    1
}

// ident-lifetime: A lifetime where a setting belongs: the error is at its `'`, which rustc gives
// the span of the whole lifetime.
#[inspect(received_ident_lifetime)]
#[ravelin('allow_not_macro)]
//~       ^^^^^^^^^^^^^^^^ ERROR expected identifier
#[inspect(returned_ident_lifetime)]
fn ident_lifetime() -> u8 {
    1
}

// ident-string: A string literal where a setting belongs.
#[inspect(received_ident_string)]
#[ravelin("allow_not_macro")]
//~       ^^^^^^^^^^^^^^^^^ ERROR expected identifier
#[inspect(returned_ident_string)]
fn ident_string() -> u8 {
    1
}

// item-unit-struct: A unit struct has no body: the item error, even with no settings.
#[inspect(received_item_unit_struct)]
#[ravelin]
//~ ERROR `#[ravelin]` can be applied only to functions
#[inspect(returned_item_unit_struct)]
#[derive(Clone, Copy)]
pub struct Unit;

// not-a-macro: A plain function without settings.
#[inspect(received_not_a_macro)]
#[ravelin]
//~ ERROR #[ravelin] attribute can be used only with procedural macros
//~|
//~|   = hint: if you are really sure that #[ravelin] should be applied to this exact function, use #[ravelin(allow_not_macro)]
//~|
#[inspect(returned_not_a_macro)]
fn not_a_macro() -> u8 {
    1
}

// relayed-invisible: An item that another attribute before `#[ravelin]` gave back inside an
// invisible group: rustc hands it over without the group, and the plain function is rejected at the
// attribute.
#[relay(invisible)]
#[inspect(received_relayed_invisible)]
#[ravelin]
//~ ERROR #[ravelin] attribute can be used only with procedural macros
//~|
//~|   = hint: if you are really sure that #[ravelin] should be applied to this exact function, use #[ravelin(allow_not_macro)]
//~|
#[inspect(returned_relayed_invisible)]
fn relayed_invisible() -> u8 {
    1
}

// relayed-rebuilt: An item that another attribute before `#[ravelin]` gave back with every group
// rebuilt: the unknown setting is still marked where it was written.
#[relay(rebuilt)]
#[inspect(received_relayed_rebuilt)]
#[ravelin(assert_unwind_safe, foo)]
//~                           ^^^ ERROR unknown setting `foo`, expected one of `assert_unwind_safe`, `allow_not_macro`, `proc_macro_hack`
#[inspect(returned_relayed_rebuilt)]
fn relayed_rebuilt() -> u8 {
    1
}

// unknown-raw: A raw identifier is not the setting, and the message keeps `r#`.
#[inspect(received_unknown_raw)]
#[ravelin(r#allow_not_macro)]
//~       ^^^^^^^^^^^^^^^^^ ERROR unknown setting `r#allow_not_macro`, expected one of `assert_unwind_safe`, `allow_not_macro`, `proc_macro_hack`
#[inspect(returned_unknown_raw)]
fn unknown_raw() -> u8 {
    1
}
