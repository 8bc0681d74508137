//! `Error` as a value and the one-call forms, outside the compiler under
//! `test::expand`: reporting and going on, going on past a failed result,
//! collecting errors or none, an `Error` on another thread, and messages
//! with as many arguments as `format!` takes.

#![cfg(feature = "test")]

use ravelin2::test;
use ravelin2::{Diagnostic, Error, OrReport, SpanRange};
use std::panic::{self, AssertUnwindSafe};

fn at() -> SpanRange {
    SpanRange::call_site()
}

/// The message of the panic that `f` ends in.
fn panic_message(f: impl FnOnce()) -> String {
    let payload = panic::catch_unwind(AssertUnwindSafe(f)).expect_err("no panic");
    match payload.downcast::<String>() {
        Ok(message) => *message,
        Err(payload) => payload.downcast_ref::<&str>().expect("a text").to_string(),
    }
}

/// Each message of a run, with its helps and notes, without its place.
fn messages(expansion: &test::Expansion) -> Vec<String> {
    expansion
        .diagnostics
        .iter()
        .map(|diagnostic| {
            let mut text = format!("{:?}: {}", diagnostic.level, diagnostic.message);
            for child in &diagnostic.children {
                text.push_str(&format!(" / {:?}: {}", child.kind, child.message));
            }
            text
        })
        .collect()
}

mod reporting {
    use super::*;

    #[test]
    fn report_emits_with_its_children_and_goes_on() {
        let expansion = test::expand(|| {
            let option = "skp";
            ravelin2::report!(at(), "unknown option `{}`", option;
                help = "the options are `{}` and `{}`", "skip", "rename";
                note = "options are case-sensitive");
            ravelin2::report!(at(), "inline `{option}`");
            // Last, so that the order is the same in each family's view:
            // stable shows warnings after every error.
            ravelin2::report_warning!(at(), String::from("legacy"); help = "remove it");
            proc_macro2::TokenStream::new()
        });
        assert!(!expansion.stopped, "a report goes on");
        assert_eq!(
            messages(&expansion),
            [
                "Error: unknown option `skp` / Help: the options are `skip` and `rename` / \
                 Note: options are case-sensitive",
                "Error: inline `skp`",
                "Warning: legacy / Help: remove it",
            ]
        );
    }

    #[test]
    fn or_report_keeps_values_and_reports_each_error() {
        let expansion = test::expand(|| {
            let results: Vec<Result<u8, Diagnostic>> = vec![
                Ok(1),
                Err(ravelin2::error!(at(), "second"; help = "a number")),
                Ok(3),
                Err(ravelin2::error!(at(), "fourth")),
            ];
            let kept: Vec<u8> = results
                .into_iter()
                .filter_map(OrReport::or_report)
                .collect();
            assert_eq!(kept, [1, 3]);
            let from_error: Result<(), Error> = Err(Error::new(at(), "an Error"));
            assert_eq!(from_error.or_report(), None);
            let fine: Result<&str, Error> = Ok("kept");
            assert_eq!(fine.or_report(), Some("kept"));
        });
        assert!(!expansion.stopped);
        assert_eq!(
            messages(&expansion),
            [
                "Error: second / Help: a number",
                "Error: fourth",
                "Error: an Error"
            ]
        );
    }

    #[test]
    fn error_abort_emits_every_error_and_stops() {
        let expansion = test::expand(|| -> proc_macro2::TokenStream {
            ravelin2::set_fallback2("kept".parse().unwrap());
            let mut error = Error::new(at(), "first");
            error.combine(Error::new(at(), "second").help("why"));
            error.abort();
        });
        assert!(expansion.stopped);
        assert_eq!(expansion.output.to_string(), "kept");
        assert_eq!(
            messages(&expansion),
            ["Error: first", "Error: second / Help: why"]
        );
    }
}

mod values {
    use super::*;

    #[test]
    fn errors_or_none_never_panics() {
        test::expand(|| {
            let none: Option<Error> = Vec::<Diagnostic>::new().into_iter().collect();
            assert!(none.is_none());
            let none: Option<Error> = Vec::<Error>::new().into_iter().collect();
            assert!(none.is_none());
            let some: Option<Error> =
                vec![ravelin2::error!(at(), "a"), ravelin2::error!(at(), "b")]
                    .into_iter()
                    .collect();
            assert_eq!(some.unwrap().to_string(), "a\nb");
            let some: Option<Error> = vec![
                Error::new(at(), "a"),
                Error::new(at(), "b").note("n"),
                Error::new(at(), "c"),
            ]
            .into_iter()
            .collect();
            let some = some.unwrap();
            assert_eq!(some.to_string(), "a\nb\nc");
            assert_eq!(some.diagnostics()[1].message(), "b");
        });
    }

    #[test]
    fn collecting_into_error_from_nothing_names_the_form_that_cannot_panic() {
        let cases: &[(&str, fn())] = &[
            ("diagnostics", || {
                let _: Error = Vec::<Diagnostic>::new().into_iter().collect();
            }),
            ("errors", || {
                let _: Error = Vec::<Error>::new().into_iter().collect();
            }),
        ];
        for (name, collect) in cases {
            let message = panic_message(|| {
                test::expand(collect);
            });
            assert!(message.contains("`Option<Error>`"), "{}: {}", name, message);
        }
    }

    #[test]
    fn extend_adds_in_order() {
        test::expand(|| {
            let mut error = Error::new(at(), "first");
            error.extend(vec![Error::new(at(), "second"), Error::new(at(), "third")]);
            error.extend(vec![ravelin2::error!(at(), "fourth")]);
            let messages: Vec<&str> = error
                .diagnostics()
                .iter()
                .map(Diagnostic::message)
                .collect();
            assert_eq!(messages, ["first", "second", "third", "fourth"]);
        });
    }

    #[test]
    fn new_is_an_error_at_its_place() {
        let expansion = test::expand(|| -> proc_macro2::TokenStream {
            Error::new(at(), "no input").emit();
            proc_macro2::TokenStream::new()
        });
        assert_eq!(messages(&expansion), ["Error: no input"]);
        assert_eq!(
            expansion.diagnostics[0].at.to_string(),
            test::expand(|| {
                ravelin2::error!(at(), "no input").emit();
            })
            .diagnostics[0]
                .at
                .to_string()
        );
    }
}

mod threads {
    use super::*;

    /// A compile test as much as a run: each bound below must hold.
    fn boxed(error: Error) -> Box<dyn std::error::Error + Send + Sync> {
        Box::new(error)
    }

    #[test]
    fn an_error_crosses_threads_with_its_messages() {
        test::expand(|| {
            let error = Error::new(at(), "first").help("h");
            let mut both = error.clone();
            both.combine(Error::new(at(), "second"));
            let boxed = boxed(both.clone());
            let (text, debug) =
                std::thread::spawn(move || (boxed.to_string(), format!("{:?}", both)))
                    .join()
                    .unwrap();
            assert_eq!(text, "first\nsecond");
            assert_eq!(debug, r#"Error { messages: ["first", "second"], .. }"#);
            // Back on its own thread, its spans read again.
            let back = std::thread::spawn(move || error).join().unwrap();
            assert_eq!(back.diagnostics()[0].message(), "first");
            back.emit();
        });
    }

    #[test]
    fn its_spans_do_not_read_on_another_thread() {
        let expansion = test::expand(|| {
            let error = Error::new(at(), "made here");
            let message = std::thread::spawn(move || {
                panic_message(move || {
                    let _ = error.diagnostics();
                })
            })
            .join()
            .unwrap();
            assert!(
                message.contains("`ravelin2::Error::diagnostics` was called on another thread"),
                "{}",
                message
            );
        });
        assert!(expansion.diagnostics.is_empty());
    }
}

mod messages {
    use super::*;

    #[test]
    fn a_message_takes_as_many_arguments_as_format() {
        // 40 arguments in the message and 40 in a help: far past the
        // recursion limit of a macro that reads one token at a time.
        let expansion = test::expand(|| {
            ravelin2::error!(at(),
                "{} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} \
                 {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {}",
                0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39;
                help = "{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}",
                0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9,)
            .emit();
        });
        let expected: Vec<String> = (0..40).map(|n| n.to_string()).collect();
        assert_eq!(expansion.diagnostics[0].message, expected.join(" "));
        assert_eq!(
            expansion.diagnostics[0].children[0].message,
            "0123456789".repeat(4)
        );
    }

    #[test]
    fn each_form_of_a_part() {
        let owned = String::from("owned");
        let expansion = test::expand(|| {
            ravelin2::report!(at(), "escaped {{}}");
            ravelin2::report!(at(), owned.clone(); note = owned.clone(); help = "{}", 1,);
            ravelin2::report!(at(), "trailing comma {}", 2,; help = "x";);
            ravelin2::report!(at(), format!("{}-{}", 3, 4));
            ravelin2::report!(at(), "method".to_owned(),; help = owned.clone(),);
            ravelin2::report!(at(), concat!("from {}", " a macro"), 5;
                note = concat!("{}", "!"), 6);
        });
        assert_eq!(
            messages(&expansion),
            [
                "Error: escaped {}",
                "Error: owned / Note: owned / Help: 1",
                "Error: trailing comma 2 / Help: x",
                "Error: 3-4",
                "Error: method / Help: owned",
                "Error: from 5 a macro / Note: 6!",
            ]
        );
    }
}
