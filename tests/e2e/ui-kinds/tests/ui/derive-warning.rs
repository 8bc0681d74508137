use ui_kinds::Describe;

#[derive(Describe)]
struct Config {
    name: String,
    legacy: bool,
}

fn main() {
    let _ = Config::describe();
    // The consumer's own error, which the macro has no part in.
    let _: u8 = "eight";
}
