use ui_kinds::Describe;

#[derive(Describe)]
struct Old {
    legacy: bool,
}

#[derive(Describe)]
enum New {
    Value,
}

fn main() {}
