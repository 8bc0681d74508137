//! A consumer whose crate is also `core` decides what `::core` names, for
//! every macro: its own `compile_error!` takes the errors, and the build
//! goes on. No output of a procedural macro avoids it on stable Rust.

extern crate self as core;

#[macro_export]
macro_rules! compile_error {
    ($($message:tt)*) => {};
}

use e2e_diagnostics_macros::each_error;

each_error!(lost);
