//! A lifetime where a setting belongs: the error is at its `'`, which
//! rustc gives the span of the whole lifetime.

use e2e_inspect::compile_error;
use e2e_inspect::inspect;
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

#[inspect(received)]
#[ravelin('allow_not_macro)]
#[inspect(returned)]
fn one() -> u8 {
    1
}

pub fn call() -> u8 {
    one()
}
