//! The `proc_macro_hack` declarations of the expression macros in
//! `e2e-diagnostics-macros`.

use proc_macro_hack::proc_macro_hack;

/// `hack_errors!(a b)`: an error at each tree.
#[proc_macro_hack]
pub use e2e_diagnostics_macros::hack_errors;

/// `hack_value!(TREES)`: how many trees, as a `u8`.
#[proc_macro_hack]
pub use e2e_diagnostics_macros::hack_value;
