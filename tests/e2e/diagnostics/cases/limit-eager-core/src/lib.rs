//! An expression macro's errors in an eager macro's argument, where rustc
//! defines no item of the output: `core` is then the one where the call is
//! written, so a consumer's own `core` module, or a module without the
//! prelude, takes the errors over. Outside eager arguments they show.
#![allow(dead_code)]

use e2e_diagnostics_macros::expr_errors;

mod core {}

pub const OWN_CORE: &str = concat!(expr_errors!(a b), "x");
pub fn plain() -> u8 { expr_errors!(c) }

#[no_implicit_prelude]
mod without_prelude {
    pub const NO_PRELUDE: &str = ::core::concat!(::e2e_diagnostics_macros::expr_errors!(d), "x");
    pub fn plain() -> u8 { ::e2e_diagnostics_macros::expr_errors!(e) }
}
