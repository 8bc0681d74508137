//! An item that another attribute before `#[ravelin]` gave back inside an
//! invisible group: rustc hands it over without the group, and the plain
//! function is rejected at the attribute.

use e2e_inspect::compile_error;
use e2e_inspect::{inspect, relay};
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

#[relay(invisible)]
#[inspect(received)]
#[ravelin]
#[inspect(returned)]
fn one() -> u8 {
    1
}

pub fn call() -> u8 {
    one()
}
