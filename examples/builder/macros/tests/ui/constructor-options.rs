use builder_macros::constructor;

#[constructor(name = "create", public)]
pub struct Point {
    x: i32,
    y: i32,
}

fn main() {
    // The struct is still there: no error here.
    let _ = Point { x: 1, y: 2 };
}
