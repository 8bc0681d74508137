//! `abort!` in a `Drop` while the macro unwinds cannot unwind again: the
//! user sees the errors on stderr, with why the compiler stopped.

use e2e_diagnostics_macros::abort_in_drop;

abort_in_drop!(a b);
