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

// Errors among items, in a statement, a pattern, an impl block and an extern
// block.
::e2e_diagnostics_macros::items_errors!(i j);
pub fn statement() { ::e2e_diagnostics_macros::items_errors!(k); }
pub fn pattern(value: u8) -> u8 { match value { ::e2e_diagnostics_macros::pattern_errors!(l) => 1 } }
pub struct Held;
impl Held { #[::e2e_diagnostics_macros::keep(m)] pub fn held() {} }
extern "C" { #[::e2e_diagnostics_macros::keep(n)] fn external(); }
