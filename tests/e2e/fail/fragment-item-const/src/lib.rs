//! A constant passed through `$item:item`, with `#[ravelin]` inside the
//! fragment: no body, and the error is at the caller's attribute.

use e2e_inspect::compile_error;
use e2e_inspect::inspect;
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

macro_rules! item {
    ($item:item) => { $item };
}

item! {
    #[inspect(received)]
    #[ravelin(allow_not_macro)]
    #[inspect(returned)]
    pub const SEVEN: u8 = 7;
}

pub fn seven() -> u8 {
    SEVEN
}
