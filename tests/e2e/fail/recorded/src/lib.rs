//! Compile-fail cases, one module each: `#[ravelin]` misused on an item,
//! which it returns intact after its error, so the cases do not disturb
//! one another. run.py checks each error against its table.
//! `compile_error!` is the recording one of e2e_inspect, here in every case.

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

// comma-eq: A setting given a value: the error is at `=`.
mod comma_eq {
use e2e_inspect::compile_error;
use e2e_inspect::inspect;
use ravelin::ravelin;

#[inspect(received_comma_eq)]
#[ravelin(allow_not_macro = true)]
#[inspect(returned_comma_eq)]
fn one() -> u8 {
    1
}

pub fn call() -> u8 {
    one()
}
}

// fragment-item-const: A constant passed through `$item:item`, with `#[ravelin]` inside the
// fragment: no body, and the error is at the caller's attribute.
mod fragment_item_const {
use e2e_inspect::compile_error;
use e2e_inspect::inspect;
use ravelin::ravelin;

macro_rules! item {
    ($item:item) => { $item };
}

item! {
    #[inspect(received_fragment_item_const)]
    #[ravelin(allow_not_macro)]
    #[inspect(returned_fragment_item_const)]
    pub const SEVEN: u8 = 7;
}

pub fn seven() -> u8 {
    SEVEN
}
}

// fragment-setting-lifetime: A lifetime passed through `$setting:lifetime` where a setting belongs:
// the error is at the caller's `'`, which rustc gives the span of the whole lifetime.
mod fragment_setting_lifetime {
use e2e_inspect::compile_error;
use e2e_inspect::inspect;
use ravelin::ravelin;

macro_rules! with_setting {
    ($setting:lifetime) => {
        #[inspect(received_fragment_setting_lifetime, no_probe)]
        #[ravelin($setting)]
        #[inspect(returned_fragment_setting_lifetime, no_probe)]
        fn one() -> u8 {
            1
        }
    };
}

with_setting!('allow_not_macro);

pub fn call() -> u8 {
    one()
}
}

// fragment-setting-meta: A setting passed through `$setting:meta`: the error is at the caller's
// token, which arrives inside an invisible group.
mod fragment_setting_meta {
use e2e_inspect::compile_error;
use e2e_inspect::inspect;
use ravelin::ravelin;

macro_rules! with_setting {
    ($setting:meta) => {
        #[inspect(received_fragment_setting_meta, no_probe)]
        #[ravelin($setting)]
        #[inspect(returned_fragment_setting_meta, no_probe)]
        fn one() -> u8 {
            1
        }
    };
}

with_setting!(foo);

pub fn call() -> u8 {
    one()
}
}

// fragment-signature: An item whose signature a macro builds from `$vis`, `$lifetime` and `$ty`,
// with settings from the caller: the unknown one is marked where the caller wrote it, and the item
// comes back as received.
mod fragment_signature {
use e2e_inspect::compile_error;
use e2e_inspect::inspect;
use ravelin::ravelin;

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

helper!(pub(crate) fn one<'a>() -> u8, allow_not_macro, bar);

pub fn call() -> u8 {
    one()
}
}

// fragment-token-trees: An item passed through `$($tree:tt)*`: a setting given a value is marked at
// the caller's `=`.
mod fragment_token_trees {
use e2e_inspect::compile_error;
use e2e_inspect::inspect;
use ravelin::ravelin;

macro_rules! token_trees {
    ($($tree:tt)*) => { $($tree)* };
}

token_trees! {
    #[inspect(received_fragment_token_trees)]
    #[ravelin(allow_not_macro = true)]
    #[inspect(returned_fragment_token_trees)]
    fn one() -> u8 {
        1
    }
}

pub fn call() -> u8 {
    one()
}
}

// ident-group: A parenthesised group where a setting belongs: the whole group is marked.
mod ident_group {
use e2e_inspect::compile_error;
use e2e_inspect::inspect;
use ravelin::ravelin;

#[inspect(received_ident_group)]
#[ravelin((allow_not_macro))]
#[inspect(returned_ident_group)]
fn one() -> u8 {
    1
}

pub fn call() -> u8 {
    one()
}
}

// ident-lifetime: A lifetime where a setting belongs: the error is at its `'`, which rustc gives
// the span of the whole lifetime.
mod ident_lifetime {
use e2e_inspect::compile_error;
use e2e_inspect::inspect;
use ravelin::ravelin;

#[inspect(received_ident_lifetime)]
#[ravelin('allow_not_macro)]
#[inspect(returned_ident_lifetime)]
fn one() -> u8 {
    1
}

pub fn call() -> u8 {
    one()
}
}

// ident-string: A string literal where a setting belongs.
mod ident_string {
use e2e_inspect::compile_error;
use e2e_inspect::inspect;
use ravelin::ravelin;

#[inspect(received_ident_string)]
#[ravelin("allow_not_macro")]
#[inspect(returned_ident_string)]
fn one() -> u8 {
    1
}

pub fn call() -> u8 {
    one()
}
}

// item-unit-struct: A unit struct has no body: the item error, even with no settings.
mod item_unit_struct {
use e2e_inspect::compile_error;
use e2e_inspect::inspect;
use ravelin::ravelin;

#[inspect(received_item_unit_struct)]
#[ravelin]
#[inspect(returned_item_unit_struct)]
#[derive(Clone, Copy)]
pub struct Unit;

pub fn make() -> Unit {
    Unit
}
}

// not-a-macro: A plain function without settings.
mod not_a_macro {
use e2e_inspect::compile_error;
use e2e_inspect::inspect;
use ravelin::ravelin;

#[inspect(received_not_a_macro)]
#[ravelin]
#[inspect(returned_not_a_macro)]
fn one() -> u8 {
    1
}

pub fn call() -> u8 {
    one()
}
}

// relayed-invisible: An item that another attribute before `#[ravelin]` gave back inside an
// invisible group: rustc hands it over without the group, and the plain function is rejected at the
// attribute.
mod relayed_invisible {
use e2e_inspect::compile_error;
use e2e_inspect::{inspect, relay};
use ravelin::ravelin;

#[relay(invisible)]
#[inspect(received_relayed_invisible)]
#[ravelin]
#[inspect(returned_relayed_invisible)]
fn one() -> u8 {
    1
}

pub fn call() -> u8 {
    one()
}
}

// relayed-rebuilt: An item that another attribute before `#[ravelin]` gave back with every group
// rebuilt: the unknown setting is still marked where it was written.
mod relayed_rebuilt {
use e2e_inspect::compile_error;
use e2e_inspect::{inspect, relay};
use ravelin::ravelin;

#[relay(rebuilt)]
#[inspect(received_relayed_rebuilt)]
#[ravelin(assert_unwind_safe, foo)]
#[inspect(returned_relayed_rebuilt)]
fn one() -> u8 {
    1
}

pub fn call() -> u8 {
    one()
}
}

// unknown-raw: A raw identifier is not the setting, and the message keeps `r#`.
mod unknown_raw {
use e2e_inspect::compile_error;
use e2e_inspect::inspect;
use ravelin::ravelin;

#[inspect(received_unknown_raw)]
#[ravelin(r#allow_not_macro)]
#[inspect(returned_unknown_raw)]
fn one() -> u8 {
    1
}

pub fn call() -> u8 {
    one()
}
}
