//! A derive that declares no position: its output starts with `impl`, so
//! its warning shows, as among items.

use e2e_diagnostics_macros::UndeclaredDerive;

#[derive(UndeclaredDerive)]
pub struct Derived;

pub const USED: u8 = Derived::UNDECLARED;
