//! A function declared in an extern block has no body.

use e2e_inspect::inspect;
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

extern "C" {
    #[inspect(received)]
    #[ravelin(allow_not_macro)]
    #[inspect(returned)]
    fn ravelin_e2e_external(x: u8) -> u8;
}

pub fn call() -> u8 {
    unsafe { ravelin_e2e_external(1) }
}
