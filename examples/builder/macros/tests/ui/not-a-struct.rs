use builder_macros::Builder;

#[derive(Builder)]
pub enum Command {
    Run,
    Stop,
}

fn main() {}
