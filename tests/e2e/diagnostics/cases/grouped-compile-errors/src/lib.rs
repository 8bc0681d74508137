//! `Error::from_compile_errors` reads `compile_error!` invocations through
//! the invisible groups that a macro passes them on in.

use e2e_diagnostics_macros::grouped_compile_errors;

grouped_compile_errors!(a b);
