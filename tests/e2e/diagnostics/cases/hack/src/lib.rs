//! A proc_macro_hack macro that emits two errors: rustc shows those two and
//! nothing else.

use e2e_diagnostics_declare_hack::{hack_errors, hack_value};

pub fn values() -> u8 {
    let bad: u8 = hack_errors!(first second);
    let good: u8 = hack_value!(a b c);
    bad + good
}
