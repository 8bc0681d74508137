//! A warning in an expression that is a place: the expression stays a place.

use e2e_diagnostics_macros::warn_place;
use std::ops::AddAssign;

pub struct Point { pub x: u8 }

pub fn places(mut values: Vec<u8>, mut count: u8, mut point: Point) -> (Vec<u8>, u8, u8) {
    warn_place!(values)[0] = 1;
    warn_place!(count).add_assign(1);
    warn_place!(point.x) = 5;
    let borrowed = &warn_place!(values);
    let length = borrowed.len();
    warn_place!(values).push(length as u8);
    (values, count, point.x)
}
