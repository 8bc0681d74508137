//! A consumer that renames a dependency to `core` decides what `::core`
//! names, for every macro: that crate's `compile_error!` takes the errors,
//! and the build goes on. No output of a procedural macro avoids it on
//! stable Rust.

use e2e_diagnostics_macros::each_error;

each_error!(lost);
