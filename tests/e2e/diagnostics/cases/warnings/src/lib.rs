//! Warnings never fail the build. On stable Rust they show where the macro
//! declared its output's position, and not elsewhere.

use e2e_diagnostics_macros::{warn_expression, warn_items, warn_undeclared, WarnDerive};

warn_items!(old new);

warn_undeclared!(quiet);

#[derive(WarnDerive)]
pub struct Derived;

pub fn values() -> [u8; 4] {
    let value: u8 = warn_expression!(here);
    [ITEMS, UNDECLARED, Derived::DERIVED, value]
}
