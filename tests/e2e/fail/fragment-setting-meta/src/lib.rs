//! A setting passed through `$setting:meta`: the error is at the caller's
//! token, which arrives inside an invisible group.

use e2e_inspect::compile_error;
use e2e_inspect::inspect;
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

macro_rules! with_setting {
    ($setting:meta) => {
        #[inspect(received, no_probe)]
        #[ravelin($setting)]
        #[inspect(returned, no_probe)]
        fn one() -> u8 {
            1
        }
    };
}

with_setting!(foo);

pub fn call() -> u8 {
    one()
}
