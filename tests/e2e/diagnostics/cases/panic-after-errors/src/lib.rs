//! A panic of the macro's own, after errors: every error is shown, the
//! panic is reported at the call with its message, and the fallback is
//! kept. A helper's errors reach the macro when a panic passes through the
//! helper, whether or not the macro catches it.

use e2e_diagnostics_macros::{caught_helper_panic, errors_then_panic, helper_panic, panic_keep};

errors_then_panic!(a b c);

#[panic_keep]
pub fn kept() -> u8 {
    1
}

pub fn uses() -> u8 {
    kept() + CAUGHT
}

helper_panic!(caught d e);

helper_panic!(uncaught f g);

caught_helper_panic!(h);
