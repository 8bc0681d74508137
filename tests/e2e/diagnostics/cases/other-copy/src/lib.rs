//! A macro under `#[ravelin]` that reports through another version of
//! `ravelin2` is told that this may be the cause, not only that the
//! attribute may be missing.

use e2e_diagnostics_macros::other_copy;

other_copy!(a);
