//! A constant whose type holds a brace group: still no body.

use e2e_inspect::inspect;
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

pub struct Foo<const N: usize>;

#[inspect(received)]
#[ravelin(allow_not_macro)]
#[inspect(returned)]
pub const C: Foo<{ 1 }> = Foo;

pub fn c() -> Foo<1> {
    C
}
