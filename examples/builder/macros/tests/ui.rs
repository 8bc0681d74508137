//! The macros' errors, as rustc shows them: each `ui/NAME.rs` must fail to
//! compile with exactly the errors of `ui/NAME.stderr`. With the `nightly`
//! feature, helps are rustc's own sub-diagnostics, so the same sources
//! (`ui-nightly/` links to them) have their own `.stderr` files there.

#[test]
fn errors() {
    let cases = trybuild::TestCases::new();
    if cfg!(feature = "nightly") {
        cases.compile_fail("tests/ui-nightly/*.rs");
    } else {
        cases.compile_fail("tests/ui/*.rs");
    }
}
