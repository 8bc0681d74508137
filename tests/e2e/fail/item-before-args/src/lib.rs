//! The item error wins over an unknown setting.

use e2e_inspect::inspect;
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

#[inspect(received)]
#[ravelin(foo)]
#[inspect(returned)]
pub struct Unit;

pub fn make() -> Unit {
    Unit
}
