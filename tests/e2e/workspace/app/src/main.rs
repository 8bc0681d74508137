fn main() {
    println!("{}", my_macros::answer!());
}
