//! `RAVELIN2_DROPPED_WARNINGS` under `test::expand`: each warning that the
//! stable output drops is an error with a note, as the macro's output makes
//! it; those that show stay warnings. A binary of its own, as the variable
//! is read once a thread and would change every other test's warnings.

#![cfg(feature = "test")]

use proc_macro2::TokenStream;
use ravelin2::test::{self, Toolchain};
use ravelin2::{Level, OutputPosition, SpanRange};

#[test]
fn each_warning_that_stable_drops_is_an_error_with_a_note() {
    std::env::set_var("RAVELIN2_DROPPED_WARNINGS", "1");
    let note = |why: &str| {
        format!(
            "a warning, which stable Rust cannot show {why}: without \
             RAVELIN2_DROPPED_WARNINGS it is dropped"
        )
    };
    // Each case: the position, whether the run errs too, and the note the
    // warning gains, or `None` where it shows and stays a warning.
    let cases: &[(Option<OutputPosition>, bool, Option<String>)] = &[
        (Some(OutputPosition::Items), false, None),
        (Some(OutputPosition::Expression), true, None),
        (
            Some(OutputPosition::Expression),
            false,
            Some(note("in an expression without errors")),
        ),
        (Some(OutputPosition::Type), false, Some(note("in a type"))),
        (
            Some(OutputPosition::Pattern),
            true,
            Some(note("in a pattern")),
        ),
        (
            None,
            false,
            Some(note("where the macro declared no position")),
        ),
    ];
    for (position, errs, note) in cases {
        let expansion = test::expand(|| -> TokenStream {
            if let Some(position) = position {
                ravelin2::set_output_position(*position);
            }
            ravelin2::warning!(SpanRange::call_site(), "old"; help = "use new").emit();
            if *errs {
                ravelin2::error!(SpanRange::call_site(), "bad").emit();
            }
            "0".parse().unwrap()
        });
        let what = format!("{:?} with errors: {}", position, errs);
        let stable = expansion.shown_by(Toolchain::Stable);
        let warning = stable
            .iter()
            .find(|shown| shown.message == "old")
            .unwrap_or_else(|| panic!("{}: the warning is not reported", what));
        let children: Vec<&str> = warning
            .children
            .iter()
            .map(|child| child.message.as_str())
            .collect();
        match note {
            None => {
                assert_eq!(warning.level, Level::Warning, "{}", what);
                assert!(warning.shown_on_stable, "{}", what);
                assert_eq!(children, ["use new"], "{}", what);
            }
            Some(note) => {
                assert_eq!(warning.level, Level::Error, "{}", what);
                assert!(warning.shown_on_stable, "{}", what);
                assert_eq!(children, ["use new", note.as_str()], "{}", what);
            }
        }
        // Nightly shows every warning through the compiler: none changes.
        let nightly = expansion.shown_by(Toolchain::Nightly);
        let warning = nightly.iter().find(|shown| shown.message == "old").unwrap();
        assert_eq!(warning.level, Level::Warning, "{}", what);
        assert_eq!(warning.children.len(), 1, "{}", what);
    }
}
