//! The macros' errors without the compiler: each failure fixture of the UI
//! tests (`tests/ui/NAME.rs`) goes through the macro's logic as rustc
//! would hand it over, and what rustc would print must be its
//! `tests/ui/NAME.stderr` (with the `nightly` feature, the one in
//! `tests/ui-nightly/`). The UI tests through the compiler stay the final
//! word.

use ravelin2::test;

/// Where the fixtures' `.stderr` files are for this build.
fn ui(fixture: &str) -> String {
    let directory = if cfg!(feature = "nightly") {
        "ui-nightly"
    } else {
        "ui"
    };
    format!("tests/{}/{}.rs", directory, fixture)
}

#[test]
fn each_failure_fixture_prints_its_stderr() {
    for fixture in ["bad-options", "borrowed-fields", "not-a-struct"] {
        test::check_derive(&ui(fixture), "Builder", super::builder);
    }
    for fixture in ["constructor-options", "constructor-tuple"] {
        test::check_attribute(&ui(fixture), "constructor", super::expand_constructor);
    }
    test::check_function_like(&ui("percents"), "percents", super::expand_percents);
}

#[test]
fn a_diagnostic_reads_field_by_field() {
    let checked = test::check_derive(&ui("borrowed-fields"), "Builder", super::builder);
    let (_, expansion) = &checked.runs[0];
    assert!(expansion.stopped);
    let first = &expansion.diagnostics[0];
    assert_eq!(first.level, ravelin2::Level::Error);
    assert_eq!(first.message, "a builder field must own its value");
    assert_eq!(first.at, "5:11..5:18");
    assert_eq!(first.children[0].kind, ravelin2::ChildKind::Help);
    assert_eq!(
        first.children[0].message,
        "use an owned type, such as `String` for `&str`"
    );
}

#[test]
fn the_attribute_keeps_the_struct_when_it_fails() {
    let checked = test::check_attribute(
        &ui("constructor-options"),
        "constructor",
        super::expand_constructor,
    );
    let (call, expansion) = &checked.runs[0];
    assert!(expansion.stopped);
    assert_eq!(expansion.output.to_string(), call.input().to_string());
}
