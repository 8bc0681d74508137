//! A helper's declared position is the helper's: a derive's and an
//! attribute's errors show whatever their helpers declared, and a warning
//! of an items helper in an expression changes nothing.

use e2e_diagnostics_macros::{helper_attribute, helper_warning, HelperDerive};

#[derive(HelperDerive)]
pub struct Derived;

#[helper_attribute(a b)]
pub fn attributed() {}

pub fn value() -> u8 {
    let value: u8 = helper_warning!(c);
    value
}
