use ui_kinds::route;

#[route(get, delete)]
fn remove() -> u8 {
    1
}

fn main() {
    // The function stays: no error here.
    let _ = remove();
}
