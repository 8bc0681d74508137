//! A tuple struct: its parentheses are not a body.

use e2e_inspect::inspect;
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

#[inspect(received)]
#[ravelin(allow_not_macro)]
#[inspect(returned)]
pub struct Tuple(pub u8);

pub fn field() -> u8 {
    Tuple(7).0
}
