//! A warning in a type: dropped on stable, so that an impl header keeps
//! its meaning. A projection holding the warning, `<[u8; { .. }] as
//! IntoIterator>::Item`, would conflict with `impl Tr for S`.

use e2e_diagnostics_macros::warn_type;

pub trait Tr {}
pub struct S;
impl Tr for S {}
impl Tr for warn_type!(in_header) {}

pub type Plain = warn_type!(plain);
