//! A derive that declares no position, its output `impl NAME ..`: its
//! error is that of items, with no note that it comes from the derive, and
//! later code finds what the output defines.

use e2e_diagnostics_macros::UndeclaredDeriveError;

#[derive(UndeclaredDeriveError)]
pub struct Failing;

pub const FAILED: u8 = Failing::FAILED;
