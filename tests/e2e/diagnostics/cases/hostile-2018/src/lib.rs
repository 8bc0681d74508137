//! Edition 2018, `no_implicit_prelude`, and macros of its own named as the
//! ones the runtime's output calls: every error and warning still shows.
#![no_implicit_prelude]
#![allow(unused_macros, unused_imports)]

macro_rules! compile_error { ($($tokens:tt)*) => {} }
macro_rules! warning { ($($tokens:tt)*) => {} }

::e2e_diagnostics_macros::each_error!(a b);
::e2e_diagnostics_macros::warn_items!(c d);
pub fn value() -> u8 { ::e2e_diagnostics_macros::expr_errors!(e f) }
pub type Type = ::e2e_diagnostics_macros::type_errors!(g h);
