//! Compile-fail cases, one module each: `#[ravelin]` misused on an item,
//! which it returns intact after its error, so the cases do not disturb
//! one another. run.py checks each error against its table.

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

// comma-call: A setting called like a function: the group is marked.
mod comma_call {
use e2e_inspect::inspect;
use ravelin::ravelin;

#[inspect(received_comma_call)]
#[ravelin(allow_not_macro(x))]
#[inspect(returned_comma_call)]
fn one() -> u8 {
    1
}

pub fn call() -> u8 {
    one()
}
}

// comma-two-idents: Two settings without a comma: the second is marked.
mod comma_two_idents {
use e2e_inspect::inspect;
use ravelin::ravelin;

#[inspect(received_comma_two_idents)]
#[ravelin(allow_not_macro proc_macro_hack)]
#[inspect(returned_comma_two_idents)]
fn one() -> u8 {
    1
}

pub fn call() -> u8 {
    one()
}
}

// ident-double-comma: Two commas in a row: the error is at the second.
mod ident_double_comma {
use e2e_inspect::inspect;
use ravelin::ravelin;

#[inspect(received_ident_double_comma)]
#[ravelin(allow_not_macro,,proc_macro_hack)]
#[inspect(returned_ident_double_comma)]
fn one() -> u8 {
    1
}

pub fn call() -> u8 {
    one()
}
}

// ident-lone-comma: A comma where a setting belongs.
mod ident_lone_comma {
use e2e_inspect::inspect;
use ravelin::ravelin;

#[inspect(received_ident_lone_comma)]
#[ravelin(,)]
#[inspect(returned_ident_lone_comma)]
fn one() -> u8 {
    1
}

pub fn call() -> u8 {
    one()
}
}

// item-before-args: The item error wins over an unknown setting.
mod item_before_args {
use e2e_inspect::inspect;
use ravelin::ravelin;

#[inspect(received_item_before_args)]
#[ravelin(foo)]
#[inspect(returned_item_before_args)]
pub struct Unit;

pub fn make() -> Unit {
    Unit
}
}

// item-const-brace-type: A constant whose type holds a brace group: still no body.
mod item_const_brace_type {
use e2e_inspect::inspect;
use ravelin::ravelin;

pub struct Foo<const N: usize>;

#[inspect(received_item_const_brace_type)]
#[ravelin(allow_not_macro)]
#[inspect(returned_item_const_brace_type)]
pub const C: Foo<{ 1 }> = Foo;

pub fn c() -> Foo<1> {
    C
}
}

// item-const: A constant: no body, whatever the settings.
mod item_const {
use e2e_inspect::inspect;
use ravelin::ravelin;

/// Documented.
#[inspect(received_item_const)]
#[ravelin(proc_macro_hack)]
#[inspect(returned_item_const)]
pub const SEVEN: u8 = 7;

pub fn seven() -> u8 {
    SEVEN
}
}

// item-foreign-fn: A function declared in an extern block has no body.
mod item_foreign_fn {
use e2e_inspect::inspect;
use ravelin::ravelin;

extern "C" {
    #[inspect(received_item_foreign_fn)]
    #[ravelin(allow_not_macro)]
    #[inspect(returned_item_foreign_fn)]
    fn ravelin_e2e_external(x: u8) -> u8;
}

pub fn call() -> u8 {
    unsafe { ravelin_e2e_external(1) }
}
}

// item-trait-fn: A trait method without a default body.
mod item_trait_fn {
use e2e_inspect::inspect;
use ravelin::ravelin;

pub trait Answer {
    #[inspect(received_item_trait_fn)]
    #[ravelin(allow_not_macro, assert_unwind_safe)]
    #[inspect(returned_item_trait_fn)]
    fn answer(&self) -> u8;
}

impl Answer for () {
    fn answer(&self) -> u8 {
        42
    }
}

pub fn ask() -> u8 {
    ().answer()
}
}

// item-tuple-struct: A tuple struct: its parentheses are not a body.
mod item_tuple_struct {
use e2e_inspect::inspect;
use ravelin::ravelin;

#[inspect(received_item_tuple_struct)]
#[ravelin(allow_not_macro)]
#[inspect(returned_item_tuple_struct)]
pub struct Tuple(pub u8);

pub fn field() -> u8 {
    Tuple(7).0
}
}

// not-a-macro-brace-item: A struct with named fields has a brace group, so it passes as a body and
// fails as a non-macro.
mod not_a_macro_brace_item {
use e2e_inspect::inspect;
use ravelin::ravelin;

#[inspect(received_not_a_macro_brace_item)]
#[ravelin]
#[inspect(returned_not_a_macro_brace_item)]
pub struct Named {
    pub x: u8,
}

pub fn make() -> Named {
    Named { x: 1 }
}
}

// not-a-macro-unwind-safe: `assert_unwind_safe` alone does not allow a plain function.
mod not_a_macro_unwind_safe {
use e2e_inspect::inspect;
use ravelin::ravelin;

#[inspect(received_not_a_macro_unwind_safe)]
#[ravelin(assert_unwind_safe)]
#[inspect(returned_not_a_macro_unwind_safe)]
fn one() -> u8 {
    1
}

pub fn call() -> u8 {
    one()
}
}

// unknown-before-double-comma: An unknown name is reported as soon as it is read, before the double
// comma after it.
mod unknown_before_double_comma {
use e2e_inspect::inspect;
use ravelin::ravelin;

#[inspect(received_unknown_before_double_comma)]
#[ravelin(a,,b)]
#[inspect(returned_unknown_before_double_comma)]
fn one() -> u8 {
    1
}

pub fn call() -> u8 {
    one()
}
}

// unknown-case: Settings are case-sensitive.
mod unknown_case {
use e2e_inspect::inspect;
use ravelin::ravelin;

#[inspect(received_unknown_case)]
#[ravelin(Allow_Not_Macro)]
#[inspect(returned_unknown_case)]
fn one() -> u8 {
    1
}

pub fn call() -> u8 {
    one()
}
}

// unknown-foo: An unknown setting; also wins over the check for a procedural macro.
mod unknown_foo {
use e2e_inspect::inspect;
use ravelin::ravelin;

#[inspect(received_unknown_foo)]
#[ravelin(foo)]
#[inspect(returned_unknown_foo)]
fn one() -> u8 {
    1
}

pub fn call() -> u8 {
    one()
}
}

// fragment-item-not-a-macro: A plain function passed through `$item:item`, `#[ravelin]` written by
// the macro before the fragment: the error is at that attribute.
mod fragment_item_not_a_macro {
use e2e_inspect::inspect;
use ravelin::ravelin;

macro_rules! ravelin_on_item {
    ($item:item) => {
        #[inspect(received_fragment_item_not_a_macro, no_probe)]
        #[ravelin]
        #[inspect(returned_fragment_item_not_a_macro, no_probe)]
        $item
    };
}

ravelin_on_item! {
    /// Documented.
    fn one() -> u8 {
        1
    }
}

pub fn call() -> u8 {
    one()
}
}
