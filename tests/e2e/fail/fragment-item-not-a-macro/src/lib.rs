//! A plain function passed through `$item:item`, `#[ravelin]` written by
//! the macro before the fragment: the error is at that attribute.

use e2e_inspect::inspect;
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

macro_rules! ravelin_on_item {
    ($item:item) => {
        #[inspect(received, no_probe)]
        #[ravelin]
        #[inspect(returned, no_probe)]
        $item
    };
}

ravelin_on_item! {
    /// Documented.
    fn one() -> u8 {
        1
    }
}

pub fn call() -> u8 {
    one()
}
