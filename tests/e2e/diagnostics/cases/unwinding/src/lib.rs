//! `emit`, `set_fallback` and `abort_if_errors` in a `Drop` that runs
//! while the macro unwinds: no crash, and nothing lost, when an abort
//! unwinds and when a panic does.

use e2e_diagnostics_macros::{abort_with_guard, panic_with_guard};

abort_with_guard!(a b);

// The fallback that the guard set while unwinding is the output.
pub const AFTER: u8 = UNWOUND;

// A module of its own, for the fallback that the guard sets again.
pub mod panicked {
    super::panic_with_guard!(c);
}

// A panic after the guard's error keeps the fallback, as an abort does.
pub const AFTER_PANIC: u8 = panicked::UNWOUND;
