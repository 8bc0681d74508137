//! `-C panic=abort` (run.py reads it from `rustflags`): an abort cannot
//! unwind, and the user sees the errors on stderr, with why the compiler
//! stopped.

use e2e_diagnostics_macros::abort_midway;

abort_midway!(a b c);
