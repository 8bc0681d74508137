//! Compile-fail cases: `#[ravelin]` misused on an item, which it returns
//! intact after its error, so the cases do not disturb one another. Each
//! case starts at its `#[inspect(received_CASE)]`; the `//~` mark under a
//! line is the error rustc must show there (tests/e2e/README.md).
#![allow(dead_code)]

use e2e_inspect::inspect;
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

// comma-call: A setting called like a function: the group is marked.
#[inspect(received_comma_call)]
#[ravelin(allow_not_macro(x))]
//~                      ^^^ ERROR expected `,`
#[inspect(returned_comma_call)]
fn comma_call() -> u8 {
    1
}

// comma-two-idents: Two settings without a comma: the second is marked.
#[inspect(received_comma_two_idents)]
#[ravelin(allow_not_macro proc_macro_hack)]
//~                       ^^^^^^^^^^^^^^^ ERROR expected `,`
#[inspect(returned_comma_two_idents)]
fn comma_two_idents() -> u8 {
    1
}

// ident-double-comma: Two commas in a row: the error is at the second.
#[inspect(received_ident_double_comma)]
#[ravelin(allow_not_macro,,proc_macro_hack)]
//~                       ^ ERROR expected identifier
#[inspect(returned_ident_double_comma)]
fn ident_double_comma() -> u8 {
    1
}

// ident-lone-comma: A comma where a setting belongs.
#[inspect(received_ident_lone_comma)]
#[ravelin(,)]
//~       ^ ERROR expected identifier
#[inspect(returned_ident_lone_comma)]
fn ident_lone_comma() -> u8 {
    1
}

// item-before-args: The item error wins over an unknown setting.
#[inspect(received_item_before_args)]
#[ravelin(foo)]
//~ ERROR `#[ravelin]` can be applied only to functions
#[inspect(returned_item_before_args)]
pub struct Unit;

// item-const-brace-type: A constant whose type holds a brace group: still no body.
pub struct Foo<const N: usize>;

#[inspect(received_item_const_brace_type)]
#[ravelin(allow_not_macro)]
//~ ERROR `#[ravelin]` can be applied only to functions
#[inspect(returned_item_const_brace_type)]
pub const C: Foo<{ 1 }> = Foo;

// item-const: A constant: no body, whatever the settings.
/// Documented.
#[inspect(received_item_const)]
#[ravelin(proc_macro_hack)]
//~ ERROR `#[ravelin]` can be applied only to functions
#[inspect(returned_item_const)]
pub const SEVEN: u8 = 7;

// item-foreign-fn: A function declared in an extern block has no body.
extern "C" {
    #[inspect(received_item_foreign_fn)]
    #[ravelin(allow_not_macro)]
    //~ ERROR `#[ravelin]` can be applied only to functions
    #[inspect(returned_item_foreign_fn)]
    fn ravelin_e2e_external(x: u8) -> u8;
}

// item-trait-fn: A trait method without a default body.
pub trait Answer {
    #[inspect(received_item_trait_fn)]
    #[ravelin(allow_not_macro, assert_unwind_safe)]
    //~ ERROR `#[ravelin]` can be applied only to functions
    #[inspect(returned_item_trait_fn)]
    fn answer(&self) -> u8;
}

impl Answer for () {
    fn answer(&self) -> u8 {
        42
    }
}

// item-tuple-struct: A tuple struct: its parentheses are not a body.
#[inspect(received_item_tuple_struct)]
#[ravelin(allow_not_macro)]
//~ ERROR `#[ravelin]` can be applied only to functions
#[inspect(returned_item_tuple_struct)]
pub struct Tuple(pub u8);

// not-a-macro-brace-item: A struct with named fields has a brace group, so it passes as a body and
// fails as a non-macro.
#[inspect(received_not_a_macro_brace_item)]
#[ravelin]
//~ ERROR #[ravelin] attribute can be used only with procedural macros
//~|
//~|   = hint: if you are really sure that #[ravelin] should be applied to this exact function, use #[ravelin(allow_not_macro)]
//~|
#[inspect(returned_not_a_macro_brace_item)]
pub struct Named {
    pub x: u8,
}

// not-a-macro-unwind-safe: `assert_unwind_safe` alone does not allow a plain function.
#[inspect(received_not_a_macro_unwind_safe)]
#[ravelin(assert_unwind_safe)]
//~ ERROR #[ravelin] attribute can be used only with procedural macros
//~|
//~|   = hint: if you are really sure that #[ravelin] should be applied to this exact function, use #[ravelin(allow_not_macro)]
//~|
#[inspect(returned_not_a_macro_unwind_safe)]
fn not_a_macro_unwind_safe() -> u8 {
    1
}

// unknown-before-double-comma: An unknown name is reported as soon as it is read, before the double
// comma after it.
#[inspect(received_unknown_before_double_comma)]
#[ravelin(a,,b)]
//~       ^ ERROR unknown setting `a`, expected one of `assert_unwind_safe`, `allow_not_macro`, `proc_macro_hack`
#[inspect(returned_unknown_before_double_comma)]
fn unknown_before_double_comma() -> u8 {
    1
}

// unknown-case: Settings are case-sensitive.
#[inspect(received_unknown_case)]
#[ravelin(Allow_Not_Macro)]
//~       ^^^^^^^^^^^^^^^ ERROR unknown setting `Allow_Not_Macro`, expected one of `assert_unwind_safe`, `allow_not_macro`, `proc_macro_hack`
#[inspect(returned_unknown_case)]
fn unknown_case() -> u8 {
    1
}

// unknown-foo: An unknown setting; also wins over the check for a procedural macro.
#[inspect(received_unknown_foo)]
#[ravelin(foo)]
//~       ^^^ ERROR unknown setting `foo`, expected one of `assert_unwind_safe`, `allow_not_macro`, `proc_macro_hack`
#[inspect(returned_unknown_foo)]
fn unknown_foo() -> u8 {
    1
}

// fragment-item-not-a-macro: A plain function passed through `$item:item`, `#[ravelin]` written by
// the macro before the fragment: the error is at that attribute.
macro_rules! ravelin_on_item {
    ($item:item) => {
        #[inspect(received_fragment_item_not_a_macro, no_probe)]
        #[ravelin]
        //~ ERROR #[ravelin] attribute can be used only with procedural macros
        //~|
        //~|   = hint: if you are really sure that #[ravelin] should be applied to this exact function, use #[ravelin(allow_not_macro)]
        //~|
        #[inspect(returned_fragment_item_not_a_macro, no_probe)]
        $item
    };
}

ravelin_on_item! {
    /// Documented.
    fn fragment_item_not_a_macro() -> u8 {
        1
    }
}
