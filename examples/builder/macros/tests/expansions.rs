//! What the macros generate, used as their users would.

use builder_macros::{constructor, percents, Builder};

#[derive(Builder, Debug, PartialEq)]
pub struct Command {
    name: String,
    #[builder(setter = "retry_count", default)]
    retries: u8,
}

#[constructor(name = "at")]
#[derive(Debug, PartialEq)]
pub struct Point {
    x: i32,
    y: i32,
}

#[test]
fn builder_sets_each_field_and_defaults_the_optional_one() {
    let command = Command::builder().name("run".to_owned()).build();
    assert_eq!(
        command,
        Ok(Command {
            name: "run".to_owned(),
            retries: 0
        })
    );
    let command = Command::builder()
        .name("run".to_owned())
        .retry_count(3)
        .build();
    assert_eq!(
        command,
        Ok(Command {
            name: "run".to_owned(),
            retries: 3
        })
    );
}

#[test]
fn builder_fails_on_a_missing_field() {
    assert_eq!(
        Command::builder().retry_count(1).build(),
        Err("`name` is not set")
    );
}

#[test]
fn constructor_takes_every_field_in_order() {
    assert_eq!(Point::at(1, -2), Point { x: 1, y: -2 });
}

#[test]
fn percents_are_an_array() {
    let shares: [u8; 3] = percents!(0, 50, 100);
    assert_eq!(shares, [0, 50, 100]);
}
