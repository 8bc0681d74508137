//! Stopping on a failed value, and going on with a good one.

use e2e_interop_macros::{
    collected_errors, empty_collect, empty_error, helped_errors, literals_stop, percent,
    placed_errors, try_fn,
};

try_fn!(seven);

pub const SEVEN: fn() -> u8 = seven;

try_fn!(not one);

pub fn values() -> (u8, u8, u8, u8) {
    (percent!(42), percent!(120), percent!("x"), literals_stop!(a b c))
}

pub fn stopped() -> u8 {
    literals_stop!(a "b" c 'd')
}

helped_errors!(first (second) third);

pub fn collected() -> (u8, u8) {
    (collected_errors!(a b), collected_errors!(a 1 b "two"))
}

placed_errors!(x [y z]);

pub const USES_PLACED: u8 = PLACED;

empty_error!();

empty_collect!();
