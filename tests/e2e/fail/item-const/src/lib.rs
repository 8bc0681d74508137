//! A constant: no body, whatever the settings.

use e2e_inspect::inspect;
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

/// Documented.
#[inspect(received)]
#[ravelin(proc_macro_hack)]
#[inspect(returned)]
pub const SEVEN: u8 = 7;

pub fn seven() -> u8 {
    SEVEN
}
