//! Errors, then a panic whose payload panics when dropped: the errors and
//! the panic show.

use e2e_diagnostics_macros::payload_drop_panics;

payload_drop_panics!(a b);
