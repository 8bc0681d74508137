//! A consumer of edition 2015, with `std`, of macros of edition 2015: an
//! error in each output position.

#[macro_use]
extern crate e2e_diagnostics_macros_2015;

items!(a);

pub fn value() -> u8 {
    expression!(b)
}

pub type Kept = types!(c);

pub fn matched(value: u8) {
    match value {
        pattern!(d) => {}
    }
}

undeclared!(e);
