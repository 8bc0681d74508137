//! A warning at the call site of each kind of macro: rustc shows it for an
//! attribute and a function-like macro, and drops it for a derive whose
//! output holds no token of its input (its `impl NAME` parsed from text).

use e2e_diagnostics_macros::{warn_call_site, warn_call_site_bang, WarnCallSite};

#[warn_call_site]
pub fn attributed() {}

warn_call_site_bang!();

#[derive(WarnCallSite)]
pub struct Derived;

pub fn uses() -> u8 {
    attributed();
    BANG + Derived::CALL_SITE
}
