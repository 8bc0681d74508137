//! A type output that failed, in an impl header beside another impl of the
//! trait: rustc does not see through the projection that holds the errors,
//! and on stable adds a conflict with the other impl.

use e2e_diagnostics_macros::type_fallback;

pub trait Tr {}
pub struct S;
impl Tr for S {}
impl Tr for type_fallback!(a) {}
