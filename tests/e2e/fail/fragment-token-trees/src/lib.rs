//! An item passed through `$($tree:tt)*`: a setting given a value is marked
//! at the caller's `=`.

use e2e_inspect::compile_error;
use e2e_inspect::inspect;
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

macro_rules! token_trees {
    ($($tree:tt)*) => { $($tree)* };
}

token_trees! {
    #[inspect(received)]
    #[ravelin(allow_not_macro = true)]
    #[inspect(returned)]
    fn one() -> u8 {
        1
    }
}

pub fn call() -> u8 {
    one()
}
