//! Each `ui/NAME.rs` must fail to compile with exactly `ui/NAME.stderr`;
//! with the `nightly` feature, `ui-nightly/NAME.stderr` (its `.rs` files
//! link to those of `ui/`).

#[test]
fn errors() {
    let cases = trybuild::TestCases::new();
    if cfg!(feature = "nightly") {
        cases.compile_fail("tests/ui-nightly/*.rs");
    } else {
        cases.compile_fail("tests/ui/*.rs");
    }
}
