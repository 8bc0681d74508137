//! Every error of a type or a pattern, with a fallback and without.

use e2e_diagnostics_macros::{pattern_errors, pattern_fallback, type_errors, type_fallback};

pub type Bare = type_errors!(a b);
pub type Kept = type_fallback!(c d);

// `Kept` is the fallback `u8`: no error here.
pub fn kept() -> Kept { 5u8 }

pub fn bare(value: Option<u8>) -> u8 {
    match value { pattern_errors!(e f) => 1 }
}

pub fn fallback(value: Option<u8>) -> u8 {
    match value { pattern_fallback!(g h) => 2 }
}
