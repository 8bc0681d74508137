//! `emit`, `set_fallback` and `abort_if_errors` in a `Drop` that runs
//! while the macro unwinds: no crash, and nothing lost.

use e2e_diagnostics_macros::{abort_with_guard, panic_with_guard};

abort_with_guard!(a b);

// The fallback that the guard set while unwinding is the output.
pub const AFTER: u8 = UNWOUND;

panic_with_guard!(c);
