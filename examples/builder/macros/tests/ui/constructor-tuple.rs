use builder_macros::constructor;

#[constructor]
pub struct Point(i32, i32);

fn main() {
    let _ = Point(1, 2);
}
