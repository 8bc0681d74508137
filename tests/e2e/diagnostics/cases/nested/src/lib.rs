//! Nested and repeated entry points lose and duplicate nothing.

use e2e_diagnostics_macros::{clean, each_error, nested};

nested!(a b c d);

clean!();

each_error!(once);

// The helpers' output is part of the macro's.
pub fn uses() -> u8 {
    HELPED + ABORTED + CLEAN
}
