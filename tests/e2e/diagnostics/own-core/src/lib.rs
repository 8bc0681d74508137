//! `core` re-exported, with a `compile_error!` that drops its message.

#![no_std]

pub use core::*;

#[macro_export]
macro_rules! compile_error {
    ($($message:tt)*) => {};
}
