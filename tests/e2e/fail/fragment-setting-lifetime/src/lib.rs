//! A lifetime passed through `$setting:lifetime` where a setting belongs:
//! the error is at the caller's `'`, which rustc gives the span of the
//! whole lifetime.

use e2e_inspect::compile_error;
use e2e_inspect::inspect;
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

macro_rules! with_setting {
    ($setting:lifetime) => {
        #[inspect(received, no_probe)]
        #[ravelin($setting)]
        #[inspect(returned, no_probe)]
        fn one() -> u8 {
            1
        }
    };
}

with_setting!('allow_not_macro);

pub fn call() -> u8 {
    one()
}
