use ui_kinds::Describe;

#[derive(Describe)]
enum Shape {
    Circle,
}

fn main() {}
