//! Diagnostic functions called outside entry_point panic, naming the fix.

use e2e_diagnostics_macros::outside;

outside!(emit);
outside!(abort);
outside!(abort_if_errors);
outside!(set_fallback);
outside!(set_output_position);
outside!(has_errors);
