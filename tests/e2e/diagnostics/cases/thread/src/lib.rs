//! A diagnostic function on a thread that the macro spawned.

use e2e_diagnostics_macros::from_thread;

from_thread!();
