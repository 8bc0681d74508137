//! A trait method without a default body.

use e2e_inspect::inspect;
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

pub trait Answer {
    #[inspect(received)]
    #[ravelin(allow_not_macro, assert_unwind_safe)]
    #[inspect(returned)]
    fn answer(&self) -> u8;
}

impl Answer for () {
    fn answer(&self) -> u8 {
        42
    }
}

pub fn ask() -> u8 {
    ().answer()
}
