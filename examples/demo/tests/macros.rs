//! The demo's macros, expanded by rustc while this file compiles and run by
//! its tests: each rewritten entry function runs through `ravelin2`.

use ravelin_demo_macros::{count_trees, traced, Describe};
use std::process::Command;

#[derive(Describe)]
struct Point;

#[derive(Describe)]
enum Shape {}

#[traced]
fn add(a: i32, b: i32) -> i32 {
    a + b
}

#[test]
fn count_trees_counts_the_top_level_trees() {
    assert_eq!(count_trees!(a + b * (c - d)), 5);
    assert_eq!(count_trees!(), 0);
    assert_eq!(count_trees!({ nested [trees] } (count) once), 3);
}

#[test]
fn derive_describe_names_the_kind_and_the_type() {
    assert_eq!(Point::describe(), "struct Point");
    assert_eq!(Shape::describe(), "enum Shape");
}

#[test]
fn traced_keeps_the_function_working() {
    assert_eq!(add(2, 3), 5);
}

#[test]
fn the_demo_prints_what_its_macros_produced() {
    let output = Command::new(env!("CARGO_BIN_EXE_ravelin-demo"))
        .output()
        .expect("the demo runs");
    assert!(output.status.success(), "{:?}", output);
    let stdout = String::from_utf8(output.stdout).expect("UTF-8 output");
    for line in [
        "count_trees!(a + b * (c - d)) = 5",
        "count_trees!() = 0",
        "[traced] calling add",
        "add(2, 3) = 5",
    ] {
        assert!(
            stdout.lines().any(|shown| shown == line),
            "no line {:?} in:\n{}",
            line,
            stdout
        );
    }
}
