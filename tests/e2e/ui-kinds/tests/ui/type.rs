use ui_kinds::int;

fn main() {
    // The fallback, `u16`, holds 300: no error there.
    let _: int!(12) = 300;
}
