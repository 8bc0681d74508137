//! A stop with only a warning, no error, fails the build with a panic that
//! names the call, as every other stop without an error does; the warning
//! is shown where it would be, and the fallback is kept.

use e2e_diagnostics_macros::{warning_stop, warning_stop_keep};

warning_stop!(a);

#[warning_stop_keep]
pub struct Kept;

// The fallback is the output: no "cannot find" error here.
pub const USES: Kept = Kept;
