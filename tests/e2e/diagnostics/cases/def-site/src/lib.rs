//! A warning and an error whose spans have def-site hygiene show at their
//! tokens.

e2e_diagnostics_macros::warn_def_site!(a b);
