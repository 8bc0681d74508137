//! The fallback, and what a macro that returns after errors keeps.

use e2e_diagnostics_macros::{abort_bare, keep, returned_after_error};

#[keep(unexpected)]
pub fn kept() -> u8 {
    1
}

returned_after_error!(RETURNED);

abort_bare!(nothing);

// Each of these resolves only if the macro's output held it.
pub fn uses() -> u8 {
    kept() + RETURNED
}
