//! ravelin2 outside the compiler without the `proc-macro2` feature: no
//! place exists there, and each call says how to test the macro's logic.

#![cfg(not(feature = "proc-macro2"))]

use std::panic;

fn panic_message(f: fn()) -> String {
    let payload = panic::catch_unwind(f).expect_err("no panic");
    payload
        .downcast::<String>()
        .map(|message| *message)
        .expect("a formatted message")
}

#[test]
fn each_call_names_the_feature_that_tests_need() {
    let cases: &[(fn(), &str)] = &[
        (
            || {
                let _ = ravelin2::SpanRange::call_site();
            },
            "`ravelin2::SpanRange::call_site` was called where the compiler's spans do not \
             exist: outside a procedural macro, or on a thread that the macro spawned; to run a \
             macro's logic in a unit test, turn on ravelin2's `proc-macro2` feature and run it \
             in `ravelin2::test::expand`, on proc_macro2 tokens",
        ),
        (
            ravelin2::abort_if_errors,
            "`ravelin2::abort_if_errors` was called outside a run of `ravelin2::entry_point` on \
             this thread: put `#[ravelin]` on the macro's entry function, and report from the \
             thread that runs it (diagnostics cannot be reported from a thread that the macro \
             spawned); to run a macro's logic in a unit test, turn on ravelin2's `proc-macro2` \
             feature and run it in `ravelin2::test::expand`, on proc_macro2 tokens",
        ),
    ];
    for (call, expected) in cases {
        assert_eq!(panic_message(*call), *expected);
    }
}
