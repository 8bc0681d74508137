//! Turns on `cfg(span_location)` where `Span::start`, `end`, `line` and
//! `column` are stable (Rust 1.88 and later).

use std::env;
use std::process::Command;

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    let rustc = env::var("RUSTC").unwrap_or_else(|_| "rustc".to_string());
    let output = Command::new(&rustc)
        .arg("--version")
        .output()
        .unwrap_or_else(|error| panic!("cannot run {} --version: {}", rustc, error));
    let version = String::from_utf8_lossy(&output.stdout).into_owned();
    let minor = version
        .split_whitespace()
        .nth(1)
        .and_then(|number| number.split('.').nth(1))
        .and_then(|minor| minor.parse::<u32>().ok())
        .unwrap_or_else(|| panic!("cannot read the version in {:?}", version));
    if minor >= 80 {
        println!("cargo:rustc-check-cfg=cfg(span_location)");
    }
    if minor >= 88 {
        println!("cargo:rustc-cfg=span_location");
    }
}
