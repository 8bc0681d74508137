//! Errors of a macro whose output is an expression: every error shows, and
//! nothing else.

use e2e_diagnostics_macros::{expr_errors, expr_fallback, expr_returned};

pub fn values() -> u8 {
    let none: u8 = expr_errors!(a b c);
    let fallback: u8 = expr_fallback!(d e);
    let returned: u8 = expr_returned!(f);
    none + fallback + returned
}
