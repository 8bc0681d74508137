use probe_macros::{probe, probe_any, probe_attr, Probe};

#[derive(Debug, Probe)]
pub struct Point<T,
    U> {
    x: Vec<T>,
    y: U,
}

#[probe_attr(a, b)]
pub struct Kept;

pub fn f() -> u8 {
    probe!(a b c)
}

pub fn g() {
    let _ = probe_any!(a b);
}
