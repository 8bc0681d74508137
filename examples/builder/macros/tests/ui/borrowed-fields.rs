use builder_macros::Builder;

#[derive(Builder)]
pub struct Command<'a> {
    name: &'a str,
    retries: u8,
    directory: &'a std::path::Path,
}

fn main() {}
