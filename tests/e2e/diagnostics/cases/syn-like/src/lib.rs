//! Errors in each declared position read as syn's do: no note that they
//! originate in a macro, no label under a derive, and no blank line before
//! `-->` after a help.

use e2e_diagnostics_macros::{
    expr_errors, expr_fallback, items_attribute, items_errors, type_errors, type_fallback,
    ItemsDerive,
};

items_errors!(a b);

#[derive(ItemsDerive)]
pub struct Derived;

#[items_attribute(c)]
pub fn attributed() -> u8 {
    1
}

pub fn statement() {
    items_errors!(d);
}

pub fn expression() -> u8 {
    let value: u8 = expr_errors!(e);
    value + expr_fallback!(f)
}

pub type Bare = type_errors!(g);
pub type Kept = type_fallback!(h);

// What the macros kept: no error here.
pub fn kept() -> Kept {
    ITEMS_KEPT + Derived::DERIVED + attributed()
}
