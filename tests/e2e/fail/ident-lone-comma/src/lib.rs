//! A comma where a setting belongs.

use e2e_inspect::inspect;
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

#[inspect(received)]
#[ravelin(,)]
#[inspect(returned)]
fn one() -> u8 {
    1
}

pub fn call() -> u8 {
    one()
}
