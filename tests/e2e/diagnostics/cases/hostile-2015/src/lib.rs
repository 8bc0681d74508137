//! Edition 2015, `no_std`, and macros of its own named as the ones the
//! runtime's output calls: every error and warning still shows.
#![no_std]
#![allow(unused_macros, unused_imports)]

extern crate e2e_diagnostics_macros;

macro_rules! compile_error { ($($tokens:tt)*) => {} }
macro_rules! warning { ($($tokens:tt)*) => {} }

e2e_diagnostics_macros::each_error!(a b);
e2e_diagnostics_macros::warn_items!(c d);
pub fn value() -> u8 { e2e_diagnostics_macros::expr_errors!(e f) }
pub type Type = e2e_diagnostics_macros::type_errors!(g h);

// Errors among items, in a statement, a pattern, an impl block and an extern
// block.
e2e_diagnostics_macros::items_errors!(i j);
pub fn statement() { e2e_diagnostics_macros::items_errors!(k); }
pub fn pattern(value: u8) -> u8 { match value { e2e_diagnostics_macros::pattern_errors!(l) => 1 } }
pub struct Held;
impl Held { #[e2e_diagnostics_macros::keep(m)] pub fn held() {} }
extern "C" { #[e2e_diagnostics_macros::keep(n)] fn external(); }
