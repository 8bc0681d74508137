use ui_kinds::double;

fn main() {
    let _: u32 = double!(21 x);
}
