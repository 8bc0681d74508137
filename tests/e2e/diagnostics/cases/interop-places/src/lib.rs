//! Diagnostics at syn nodes and proc_macro2 values, over their whole ranges.

use e2e_interop_macros::{old_places, Places};

#[derive(Places)]
pub struct Plain {
    #[allow(dead_code)]
    pub first: u8,
    pub second: Vec<(u8, u16)>,
}

#[derive(Places)]
pub struct Generic<'a, T>
where
    T: Clone + 'a,
{
    pub borrowed: &'a T,
}

old_places!(alpha (beta gamma));
