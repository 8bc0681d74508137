//! The example macros misused: two emitted errors and an abort in one
//! build. Both items come back as written, so their uses resolve.

use ravelin_demo_macros::traced;

#[traced(verbose, 2)]
pub fn add(a: i32, b: i32) -> i32 {
    a + b
}

#[traced]
pub struct Point;

pub fn uses() -> (i32, Point) {
    (add(1, 2), Point)
}
