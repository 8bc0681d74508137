//! A `Drop` that runs while the macro unwinds calls a helper under
//! `#[ravelin(allow_not_macro)]`, and the helper stops: the stop ends only
//! the helper, which returns its fallback, and the compiler lives on.

use e2e_diagnostics_macros::{helper_abort_if_errors_in_drop, helper_abort_in_drop};

helper_abort_in_drop!(a b);

helper_abort_if_errors_in_drop!(c d);
