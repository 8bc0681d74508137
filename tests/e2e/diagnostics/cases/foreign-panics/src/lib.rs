//! Panics that are not ours pass through unchanged, and a panic leaves
//! nothing behind for the next invocation.

use e2e_diagnostics_macros::{clean, each_error, panics};

panics!(format);

clean!();

panics!(any);

panics!(nested);

pub fn uses() -> u8 {
    CLEAN
}

each_error!(after panics);
