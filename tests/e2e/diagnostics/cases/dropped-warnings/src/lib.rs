//! With `RAVELIN2_DROPPED_WARNINGS` set, each warning that stable Rust
//! cannot show becomes an error at its place; those that show stay
//! warnings.

use e2e_diagnostics_macros::{warn_expression, warn_items, warn_type, warn_undeclared};

warn_items!(shown also);

warn_undeclared!(undeclared);

pub type Type = warn_type!(typed);

pub fn value() -> Type {
    warn_expression!(expression) + UNDECLARED + ITEMS
}
