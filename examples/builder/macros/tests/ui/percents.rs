use builder_macros::percents;

fn main() {
    let shares: [u8; 3] = percents!(50, 120, 250);
    let _ = shares;
}
