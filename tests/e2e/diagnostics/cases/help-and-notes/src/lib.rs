//! Helps and notes: in the message on stable, sub-diagnostics with the
//! nightly feature.

use e2e_diagnostics_macros::helped;

helped!(bad good fine);
