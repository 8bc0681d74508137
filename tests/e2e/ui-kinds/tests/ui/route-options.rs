use ui_kinds::route;

#[route(get, path = "/users", get)]
fn users() {}

fn main() {
    users();
}
