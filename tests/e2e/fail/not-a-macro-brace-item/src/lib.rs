//! A struct with named fields has a brace group, so it passes as a body and fails as a non-macro.

use e2e_inspect::inspect;
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

#[inspect(received)]
#[ravelin]
#[inspect(returned)]
pub struct Named {
    pub x: u8,
}

pub fn make() -> Named {
    Named { x: 1 }
}
