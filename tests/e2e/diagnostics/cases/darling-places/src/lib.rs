//! darling's span-carrying types are places as they are.

use e2e_interop_macros::Flagged;

#[derive(Flagged)]
#[flagged(optional, label = "north", alias = "south")]
pub struct Every;

#[derive(Flagged)]
#[flagged(label = "east")]
pub struct LabelOnly;

#[derive(Flagged)]
pub struct Neither;
