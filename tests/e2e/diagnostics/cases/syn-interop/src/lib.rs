//! A macro built on proc-macro2 and syn points diagnostics at its own
//! tokens.

use e2e_diagnostics_macros::{syn_expr, Named};

#[derive(Named)]
pub struct Fields {
    pub fine: u8,
    pub slice: &'static [u8],
    pub pair: (u8, u16),
}

#[derive(Named)]
pub union Either {
    pub a: u8,
}

pub fn value() -> u8 {
    syn_expr!(1 + + 2)
}
