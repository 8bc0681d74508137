//! A call-site warning of each macro kind: shown for an attribute and a bang
//! macro, dropped for a derive whose output holds no input token (`impl NAME` parsed).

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
