//! An item that another attribute before `#[ravelin]` gave back with every
//! group rebuilt: the unknown setting is still marked where it was written.

use e2e_inspect::compile_error;
use e2e_inspect::{inspect, relay};
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

#[relay(rebuilt)]
#[inspect(received)]
#[ravelin(assert_unwind_safe, foo)]
#[inspect(returned)]
fn one() -> u8 {
    1
}

pub fn call() -> u8 {
    one()
}
