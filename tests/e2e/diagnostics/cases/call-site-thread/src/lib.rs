//! `SpanRange::call_site()` on a thread that the macro spawned: the
//! runtime's message, not a panic in the compiler.

use e2e_diagnostics_macros::call_site_from_thread;

call_site_from_thread!();
