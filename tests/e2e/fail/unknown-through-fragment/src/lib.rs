//! An unknown setting passed as a `$setting:meta` fragment, which arrives in
//! an invisible group: the error is at the token the user wrote.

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
