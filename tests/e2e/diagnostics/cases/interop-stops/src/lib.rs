//! Stopping on a failed value, and going on with a good one.

use e2e_interop_macros::{
    empty_error, expect_expr, expect_none, literals_stop, stop_without_error, try_fn, unwrap_none,
};

try_fn!(seven);

pub const SEVEN: fn() -> u8 = seven;

try_fn!(not one);

pub fn values() -> (u8, u8, u8) {
    (expect_expr!(1 + 2), expect_expr!(1 +), literals_stop!(a b c))
}

pub fn stopped() -> u8 {
    literals_stop!(a "b" c 'd')
}

unwrap_none!();

expect_none!();

stop_without_error!();

empty_error!();
