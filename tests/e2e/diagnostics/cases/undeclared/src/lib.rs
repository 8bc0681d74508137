//! Macros that declare no position: every error shows among items, as a
//! statement and in an expression. In an expression, a macro that returns
//! tokens after errors also makes rustc report the tokens it ignores.

use e2e_diagnostics_macros::{undeclared_println, undeclared_returns, undeclared_stops};

undeclared_stops!(a b);

pub fn statements() {
    undeclared_println!(c d);
    undeclared_stops!(e);
}

pub fn stopped() -> u8 {
    let value: u8 = undeclared_stops!(f g);
    value
}

pub fn tail() -> u8 {
    undeclared_stops!(h i)
}

pub fn returned() -> u8 {
    let value: u8 = undeclared_returns!(j k);
    value
}
