use builder_macros::Builder;

#[derive(Builder)]
pub struct Command {
    #[builder(setter = "arg", colour = "red")]
    name: String,
    #[builder(default = 3)]
    retries: u8,
}

fn main() {}
