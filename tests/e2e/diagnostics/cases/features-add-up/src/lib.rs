//! A macro crate on ravelin2's default features, in a build where another
//! turns `proc-macro2` on: both build, and both report at their tokens.

use e2e_interop_macros::try_fn;
use e2e_own_syntax_macros::own_names;

own_names!(alpha Beta old Gamma);

try_fn!(seven);

try_fn!(not one);

pub fn used() -> usize {
    NAMES.len() + usize::from(seven())
}
