//! An item whose signature a macro builds from `$vis`, `$lifetime` and
//! `$ty`, with settings from the caller: the unknown one is marked where
//! the caller wrote it, and the item comes back as received.

use e2e_inspect::compile_error;
use e2e_inspect::inspect;
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

macro_rules! helper {
    ($vis:vis fn $name:ident<$lifetime:lifetime>() -> $output:ty, $($setting:tt)*) => {
        #[inspect(received, no_probe)]
        #[ravelin($($setting)*)]
        #[inspect(returned, no_probe)]
        $vis fn $name<$lifetime>() -> $output {
            1
        }
    };
}

helper!(pub(crate) fn one<'a>() -> u8, allow_not_macro, bar);

pub fn call() -> u8 {
    one()
}
