//! Each UI fixture checked outside the compiler against the `.stderr` that
//! trybuild checks through it (`tests/ui-nightly/` with the `nightly`
//! feature).

use ravelin2::test;

fn ui(fixture: &str) -> String {
    let directory = if cfg!(feature = "nightly") {
        "ui-nightly"
    } else {
        "ui"
    };
    format!("tests/{}/{}.rs", directory, fixture)
}

#[test]
fn each_fixture_prints_its_stderr() {
    for fixture in ["derive-enum", "derive-warning", "warnings-last"] {
        test::check_derive(&ui(fixture), "Describe", super::describe);
    }
    for fixture in ["attribute-fallback", "route-options"] {
        test::check_attribute(&ui(fixture), "route", super::expand_route);
    }
    for fixture in ["expression", "made-from-text"] {
        test::check_function_like(&ui(fixture), "double", super::expand_double);
    }
    test::check_function_like(&ui("type"), "int", super::expand_int);
}

#[test]
fn the_consumers_own_errors_are_left_unchecked() {
    let checked = test::check_derive(&ui("derive-warning"), "Describe", super::describe);
    assert_eq!(checked.not_checked, ["error[E0308]: mismatched types"]);
}
