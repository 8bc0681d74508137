//! Abort stops the macro at once and prints no panic.

use e2e_diagnostics_macros::{abort_if, abort_midway, loud_abort};

abort_midway!(a b c);

abort_if!(x "one" y 2);

abort_if!(no literals);

loud_abort!(quietly);
