//! `assert_unwind_safe` alone does not allow a plain function.

use e2e_inspect::inspect;
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

#[inspect(received)]
#[ravelin(assert_unwind_safe)]
#[inspect(returned)]
fn one() -> u8 {
    1
}

pub fn call() -> u8 {
    one()
}
