//! A consumer that imports an attribute named `deprecated` makes the one in
//! each warning's output ambiguous, on stable Rust: the warning fails the
//! build. The compiler's own attribute has no path to name it by.

#[allow(unused_imports)]
use e2e_diagnostics_macros::deprecated;
use e2e_diagnostics_macros::warn_items;

warn_items!(old new);
