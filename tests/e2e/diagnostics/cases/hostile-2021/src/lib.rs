//! Edition 2021, `no_std` and `no_implicit_prelude`, with macros of its own
//! named as the ones the runtime's output calls, one imported: every error
//! and warning still shows.
#![no_std]
#![no_implicit_prelude]
#![allow(unused_macros, unused_imports)]

mod own {
    macro_rules! swallow { ($($tokens:tt)*) => {} }
    pub(crate) use swallow;
}
use own::swallow as compile_error;
macro_rules! warning { ($($tokens:tt)*) => {} }

::e2e_diagnostics_macros::each_error!(a b);
::e2e_diagnostics_macros::warn_items!(c d);
pub fn value() -> u8 { ::e2e_diagnostics_macros::expr_errors!(e f) }
pub type Type = ::e2e_diagnostics_macros::type_errors!(g h);
