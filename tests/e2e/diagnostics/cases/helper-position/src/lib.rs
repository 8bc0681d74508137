//! A helper's run declares the position; the macro's run declares none.

use e2e_diagnostics_macros::helper_position;

pub fn value() -> u8 { helper_position!(a b) }
