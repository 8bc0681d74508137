//! Calls each macro of `macros.rs` and checks what it produced.

use macros::{count, tree_kinds, with_size, Named};

#[derive(Named)]
struct Point;

#[with_size(ANSWER_TREES)]
fn answer() -> u32 {
    42
}

fn main() {
    assert_eq!(count!(a + (b c) { d }), 4);
    assert_eq!(count!(), 0);
    assert_eq!(Point::name(), "Point");
    // `fn answer() -> u32 { 42 }`: fn, answer, (), -, >, u32, {42}.
    assert_eq!(ANSWER_TREES, 7);
    assert_eq!(answer(), 42);
    assert_eq!(
        tree_kinds!(x 1 , [y] { z }),
        "ident literal punct group brace"
    );
    println!("every macro expanded as expected");
}
