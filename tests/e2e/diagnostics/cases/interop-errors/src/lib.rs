//! Errors of syn, darling and compile_error! streams, each at its range.

use e2e_interop_macros::{compile_errors, not_compile_errors, syn_errors, syn_expr, Configured};

syn_errors!(one two three (four
    five));

pub fn value() -> u8 {
    syn_expr!(1 + + 2)
}

#[derive(Configured)]
#[options(retries = "many", colour = "red")]
pub struct Unnamed {
    pub field: u8,
}

#[derive(Configured)]
#[options(name = "good", retries = 3)]
pub struct Named {
    pub field: u8,
}

pub const NAMED: (&str, u8) = (Named::NAME, Named::RETRIES);

compile_errors!(a b c d e f);

not_compile_errors!();
