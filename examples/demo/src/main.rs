//! Calls the macros of `ravelin-demo-macros` and prints what they produced.

use ravelin_demo_macros::{count_trees, traced, Describe};

#[derive(Describe)]
struct Point {
    x: i32,
    y: i32,
}

#[derive(Describe)]
enum Shape {
    Circle(f64),
    Square(f64),
}

impl Shape {
    fn area(&self) -> f64 {
        match self {
            Shape::Circle(radius) => std::f64::consts::PI * radius * radius,
            Shape::Square(side) => side * side,
        }
    }
}

#[traced]
fn add(a: i32, b: i32) -> i32 {
    a + b
}

fn main() {
    println!(
        "count_trees!(a + b * (c - d)) = {}",
        count_trees!(a + b * (c - d))
    );
    println!("count_trees!() = {}", count_trees!());

    let point = Point { x: 3, y: 4 };
    println!(
        "Point::describe() = {:?}, point = ({}, {})",
        Point::describe(),
        point.x,
        point.y
    );
    let shapes = [Shape::Circle(1.0), Shape::Square(2.0)];
    let total: f64 = shapes.iter().map(Shape::area).sum();
    println!(
        "Shape::describe() = {:?}, total area = {:.2}",
        Shape::describe(),
        total
    );

    let sum = add(2, 3);
    println!("add(2, 3) = {}", sum);
}
