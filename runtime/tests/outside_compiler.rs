//! ravelin2 outside the compiler, as a macro's unit tests run it: every
//! function on proc_macro2's spans under `test::expand`, and what it
//! reports as data. Places need the `span-locations` feature; syn's and
//! darling's errors need `darling-0_14`.

#![cfg(feature = "test")]

use proc_macro2::TokenStream;
use ravelin2::test::{self, Expansion};
use ravelin2::{Error, OutputPosition, SpanRange};
use std::panic::{self, AssertUnwindSafe};

fn tokens(text: &str) -> TokenStream {
    text.parse().unwrap()
}

/// The message of the panic that `f` ends in.
fn panic_message(f: impl FnOnce()) -> String {
    let payload = panic::catch_unwind(AssertUnwindSafe(f)).expect_err("no panic");
    match payload.downcast::<String>() {
        Ok(message) => *message,
        Err(payload) => payload.downcast_ref::<&str>().expect("a text").to_string(),
    }
}

#[cfg(feature = "span-locations")]
mod places {
    use super::*;
    use proc_macro2::TokenTree;
    use ravelin2::ToSpanRange;

    /// `struct Point { x: i32, é: u8 }` over four lines, and `f(1, "two")`.
    const STRUCT: &str = "struct Point {\n    x: i32,\n    é: u8,\n}";

    fn fields(trees: &[TokenTree]) -> Vec<TokenTree> {
        match &trees[2] {
            TokenTree::Group(group) => group.stream().into_iter().collect(),
            _ => unreachable!(),
        }
    }

    #[test]
    fn each_place_points_where_rustc_would() {
        let cases: &[(&str, &str, fn(&[TokenTree]) -> SpanRange, &str)] = &[
            ("an identifier", STRUCT, |t| t[0].span_range(), "1:1..1:7"),
            (
                "an identifier's span",
                STRUCT,
                |t| t[1].span().span_range(),
                "1:8..1:13",
            ),
            ("a whole group", STRUCT, |t| t[2].span_range(), "1:14..4:2"),
            (
                "a whole stream",
                STRUCT,
                |t| t.iter().cloned().collect::<TokenStream>().span_range(),
                "1:1..4:2",
            ),
            (
                "a punctuation",
                STRUCT,
                |t| fields(t)[1].span_range(),
                "2:6..2:7",
            ),
            // Columns count characters, as rustc's do: `é` is one.
            (
                "after a wide character",
                STRUCT,
                |t| fields(t)[6].span_range(),
                "3:8..3:10",
            ),
            (
                "a joined range",
                STRUCT,
                |t| {
                    fields(t)[0]
                        .span_range()
                        .join_range(fields(t)[6].span_range())
                },
                "2:5..3:10",
            ),
            (
                "a ToTokens value",
                STRUCT,
                |t| SpanRange::of_tokens(&t[1..].iter().cloned().collect::<TokenStream>()),
                "1:8..4:2",
            ),
            (
                "a literal",
                "f(1, \"two\")",
                |t| match &t[1] {
                    TokenTree::Group(group) => {
                        group.stream().into_iter().nth(2).unwrap().span_range()
                    }
                    _ => unreachable!(),
                },
                "1:6..1:11",
            ),
            (
                "an empty stream",
                STRUCT,
                |_| TokenStream::new().span_range(),
                "the call site",
            ),
            (
                "the call site",
                STRUCT,
                |_| SpanRange::call_site(),
                "the call site",
            ),
            (
                "a token that quote! made",
                STRUCT,
                |_| quote::quote!(x).span_range(),
                "the call site",
            ),
        ];
        for (what, source, place, expected) in cases {
            let trees: Vec<TokenTree> = tokens(source).into_iter().collect();
            let range = place(&trees);
            let expansion = test::expand(|| ravelin2::error!(range, "here").emit());
            assert_eq!(expansion.diagnostics[0].at, *expected, "{}", what);
        }
    }

    #[test]
    fn each_text_counts_its_lines_from_one() {
        let first = tokens("a b");
        let second = tokens("\n\nc");
        let expansion = test::expand(|| {
            ravelin2::error!(&second, "second").emit();
            ravelin2::error!(&first, "first").emit();
        });
        assert_eq!(
            expansion.texts(),
            ["error at 3:1..3:2: second", "error at 1:1..1:4: first"]
        );
    }

    #[test]
    fn a_place_compares_and_prints_as_its_text() {
        let input = tokens("ab");
        let expansion = test::expand(|| ravelin2::error!(&input, "m").emit());
        let at = expansion.diagnostics[0].at;
        assert_eq!(at, "1:1..1:3");
        assert_ne!(at, "1:1..1:2");
        assert_eq!(format!("{:?}", at), "1:1..1:3");
        match at {
            test::Place::Range { start, end } => {
                assert_eq!(
                    (start.line, start.column, end.line, end.column),
                    (1, 1, 1, 3)
                );
            }
            other => panic!("a range, not {}", other),
        }
    }
}

#[cfg(feature = "span-locations")]
mod diagnostics {
    use super::*;
    use proc_macro2::TokenTree;
    use ravelin2::Level;

    #[test]
    fn every_diagnostic_in_order_with_its_children() {
        let input = tokens("skp = 1, colour");
        let trees: Vec<TokenTree> = input.clone().into_iter().collect();
        let expansion = test::expand(|| {
            // Items: the nightly output needs no error to stand in it.
            ravelin2::set_output_position(OutputPosition::Items);
            ravelin2::error!(&trees[0], "unknown option `{}`", trees[0])
                .help_did_you_mean("skp", ["skip", "rename"])
                .emit();
            ravelin2::warning!(&trees[4], "`colour` is ignored";
                note = "since {}", "2.0"; help = "remove it")
            .emit();
            ravelin2::error!(&input, "too much")
                .span_help(&trees[2], "this value")
                .span_note(SpanRange::call_site(), "the call")
                .emit();
        });
        assert!(!expansion.stopped);
        let texts = |family| -> Vec<String> {
            expansion
                .shown_by(family)
                .iter()
                .map(ToString::to_string)
                .collect()
        };
        // Stable Rust lints after it expands, and has no place for a help.
        assert_eq!(
            texts(test::Toolchain::Stable),
            [
                "error at 1:1..1:4: unknown option `skp`\n  = help: did you mean `skip`?",
                "error at 1:1..1:16: too much\n  = help: this value\n  = note: the call",
                "warning at 1:10..1:16: `colour` is ignored\n  \
                 = note: since 2.0\n  = help: remove it",
            ]
        );
        // 1.63 shows them as stable does.
        assert_eq!(
            texts(test::Toolchain::Rust163),
            texts(test::Toolchain::Stable)
        );
        assert_eq!(
            texts(test::Toolchain::Nightly),
            [
                "error at 1:1..1:4: unknown option `skp`\n  = help: did you mean `skip`?",
                "warning at 1:10..1:16: `colour` is ignored\n  \
                 = note: since 2.0\n  = help: remove it",
                "error at 1:1..1:16: too much\n  = help at 1:7..1:8: this value\n  \
                 = note at the call site: the call",
            ]
        );
        assert_eq!(
            expansion.diagnostics,
            expansion.shown_by(test::Toolchain::of_this_build())
        );
        let nightly = expansion.shown_by(test::Toolchain::Nightly);
        let warning = &nightly[1];
        assert_eq!(warning.level, Level::Warning);
        assert_eq!(warning.message, "`colour` is ignored");
        assert_eq!(warning.children[0].kind, ravelin2::ChildKind::Note);
        assert_eq!(warning.children[0].at, None);
        assert_eq!(nightly[2].children[0].at.unwrap(), "1:7..1:8");
    }

    #[test]
    fn tokens_made_from_text_during_the_run_are_at_the_call_site() {
        let input = tokens("u8");
        let expansion = test::expand(|| {
            ravelin2::error!(&input, "given").emit();
            let made: TokenStream = "u8".parse().unwrap();
            ravelin2::error!(&made, "parsed").emit();
            let quoted = quote::quote!(1u8);
            ravelin2::error!(&quoted, "quoted").emit();
        });
        assert_eq!(
            expansion.texts(),
            [
                "error at 1:1..1:3: given",
                "error at the call site: parsed",
                "error at the call site: quoted",
            ]
        );
        // As emitted, each range reads the text its tokens were parsed
        // from, `quote!`'s literal too: not where rustc shows them.
        let emitted: Vec<_> = expansion
            .emitted()
            .iter()
            .map(|d| {
                (
                    d.message().to_owned(),
                    d.span_range().start(),
                    d.span_range().end(),
                )
            })
            .collect();
        let at = |line, column| Some(ravelin2::LineColumn { line, column });
        assert_eq!(
            emitted,
            [
                ("given".to_owned(), at(1, 1), at(1, 3)),
                ("parsed".to_owned(), at(1, 1), at(1, 3)),
                ("quoted".to_owned(), at(1, 1), at(1, 4)),
            ]
        );
    }

    #[test]
    fn a_warning_shows_on_stable_where_the_output_has_room() {
        let cases: &[(Option<OutputPosition>, bool, bool)] = &[
            (None, false, false),
            (None, true, false),
            (Some(OutputPosition::Items), false, true),
            (Some(OutputPosition::Expression), false, false),
            (Some(OutputPosition::Expression), true, true),
            (Some(OutputPosition::Type), true, false),
            (Some(OutputPosition::Pattern), true, false),
        ];
        for &(position, with_error, shown) in cases {
            let expansion = test::expand(|| {
                if let Some(position) = position {
                    ravelin2::set_output_position(position);
                }
                ravelin2::warning!(SpanRange::call_site(), "w").emit();
                if with_error {
                    ravelin2::error!(SpanRange::call_site(), "e").emit();
                }
            });
            let warning = expansion
                .diagnostics
                .iter()
                .find(|reported| reported.level == Level::Warning)
                .expect("the warning");
            assert_eq!(
                warning.shown_on_stable, shown,
                "{:?}, errors: {}",
                position, with_error
            );
            assert!(expansion
                .diagnostics
                .iter()
                .filter(|reported| reported.level == Level::Error)
                .all(|error| error.shown_on_stable));
        }
    }

    #[test]
    fn an_undeclared_output_that_only_a_module_item_starts_shows_its_warning() {
        let cases: &[(&str, bool)] = &[
            ("#[derive(Clone)] struct Plain;", true),
            ("enum Choice {}", true),
            ("union Both { a: u8 }", true),
            ("trait Own {}", true),
            ("mod inner {}", true),
            ("use core::mem as _;", true),
            ("pub(crate) struct Crate;", true),
            ("const _: () = ();", true),
            ("unsafe impl Send for Held {}", true),
            ("unsafe trait Unchecked {}", true),
            ("extern crate core as renamed;", true),
            ("macro_rules! local { () => {} }", true),
            ("impl<T> Tr for Generic<T> {}", true),
            ("impl Tr for Vec<Box<dyn Fn() -> u8>> {}", true),
            ("impl Held {}", true),
            // What an `impl`, trait or `extern` block holds too.
            ("fn named() {}", false),
            ("pub fn public() {}", false),
            ("const NAMED: u8 = 0;", false),
            ("static STATIC: u8 = 0;", false),
            ("type Alias = u8;", false),
            ("async fn later() {}", false),
            ("unsafe fn unchecked() {}", false),
            // A type, a block, or nothing.
            ("fn(u8)", false),
            ("impl Tr", false),
            ("impl for<'a> Fn(&'a u8)", false),
            ("impl Fn(u8) -> u8", false),
            ("impl Iterator<Item = impl for<'a> Fn(&'a u8)>", false),
            ("const { 1 }", false),
            ("unsafe { 1 }", false),
            ("#![inner] struct S;", false),
            ("", false),
        ];
        for &(output, shown) in cases {
            let expansion = test::expand(|| {
                ravelin2::warning!(SpanRange::call_site(), "w").emit();
                tokens(output)
            });
            assert_eq!(
                expansion.diagnostics[0].shown_on_stable, shown,
                "{}",
                output
            );
        }
        // The fallback, when the run stopped, decides as what it returned would.
        let stopped = test::expand(|| -> TokenStream {
            ravelin2::set_fallback2(tokens("struct Kept;"));
            ravelin2::warning!(SpanRange::call_site(), "w").emit();
            ravelin2::abort!(SpanRange::call_site(), "e")
        });
        assert!(stopped.diagnostics[0].shown_on_stable);
    }
}

mod built {
    use super::*;
    use ravelin2::{ChildKind, Level};

    #[test]
    fn a_diagnostic_shows_its_level_message_and_children_as_built() {
        let input = tokens("a b");
        let mut seen = Vec::new();
        test::expand(|| {
            let warning = ravelin2::warning!(&input, "old"; note = "since 2.0")
                .span_help(SpanRange::call_site(), "here");
            let error = ravelin2::error!(&input, "bad");
            for (level, message, children) in [
                (warning.level(), warning.message(), warning.children()),
                (error.level(), error.message(), error.children()),
            ] {
                let children: Vec<(ChildKind, String, bool)> = children
                    .iter()
                    .map(|child| (child.kind, child.message.clone(), child.at.is_some()))
                    .collect();
                seen.push((level.to_string(), message.to_owned(), children));
            }
            warning.emit();
            error.emit();
        });
        assert_eq!(
            seen,
            [
                (
                    "warning".to_owned(),
                    "old".to_owned(),
                    vec![
                        (ChildKind::Note, "since 2.0".to_owned(), false),
                        (ChildKind::Help, "here".to_owned(), true),
                    ]
                ),
                ("error".to_owned(), "bad".to_owned(), vec![]),
            ]
        );
        assert_eq!(
            [Level::Error, Level::Warning].map(|level| level.to_string()),
            ["error", "warning"]
        );
        assert_eq!(
            [ChildKind::Help, ChildKind::Note].map(|kind| kind.to_string()),
            ["help", "note"]
        );
    }

    #[test]
    fn one_vec_holds_both_levels_and_each_reports_at_its_own() {
        use ravelin2::{AnyLevel, Diagnostic};

        let input = tokens("a");
        let expansion = test::expand(|| {
            ravelin2::set_output_position(OutputPosition::Items);
            let found: Vec<Diagnostic<AnyLevel>> = vec![
                ravelin2::warning!(&input, "old").into(),
                ravelin2::error!(&input, "bad").into(),
                ravelin2::warning!(&input, "older").into(),
            ];
            let levels: Vec<Level> = found.iter().map(Diagnostic::level).collect();
            assert_eq!(levels, [Level::Warning, Level::Error, Level::Warning]);
            // A help added on the erased form stays with its diagnostic.
            for diagnostic in found {
                diagnostic.help("see the guide").emit();
            }
        });
        let shown: Vec<(Level, String, usize)> = expansion
            .shown_by(test::Toolchain::Nightly)
            .iter()
            .map(|d| (d.level, d.message.clone(), d.children.len()))
            .collect();
        assert_eq!(
            shown,
            [
                (Level::Warning, "old".to_owned(), 1),
                (Level::Error, "bad".to_owned(), 1),
                (Level::Warning, "older".to_owned(), 1),
            ]
        );
        // Emitting an error records it and goes on.
        assert!(!expansion.stopped);
    }
}

mod stops {
    use super::*;

    fn first_tree(input: TokenStream) -> Result<TokenStream, Error> {
        let first = input.into_iter().next();
        ravelin2::ensure!(first.is_some(), SpanRange::call_site(), "no input";
            help = "give it a name");
        Ok(first.into_iter().collect())
    }

    #[test]
    fn each_way_to_stop_and_what_the_output_is() {
        // Each case: the run, whether it stopped, its output, its messages.
        let cases: &[(&str, fn() -> Expansion, bool, &str, &[&str])] = &[
            (
                "returned",
                || test::expand(|| tokens("a b")),
                false,
                "a b",
                &[],
            ),
            (
                "returned after an error",
                || {
                    test::expand(|| {
                        ravelin2::error!(SpanRange::call_site(), "e").emit();
                        tokens("kept")
                    })
                },
                false,
                "kept",
                &["e"],
            ),
            (
                "abort!, without a fallback",
                || {
                    test::expand(|| -> TokenStream {
                        ravelin2::error!(SpanRange::call_site(), "before").emit();
                        ravelin2::abort!(SpanRange::call_site(), "stop");
                    })
                },
                true,
                "",
                &["before", "stop"],
            ),
            (
                "abort! after set_fallback2",
                || {
                    test::expand(|| -> TokenStream {
                        assert!(ravelin2::set_fallback2(tokens("first")).is_none());
                        let first = ravelin2::set_fallback2(tokens("struct Kept;"));
                        assert_eq!(first.unwrap().to_string(), "first");
                        ravelin2::abort!(SpanRange::call_site(), "stop");
                    })
                },
                true,
                "struct Kept ;",
                &["stop"],
            ),
            (
                "abort_if_errors after errors",
                || {
                    test::expand(|| -> TokenStream {
                        ravelin2::error!(SpanRange::call_site(), "e").emit();
                        assert!(ravelin2::has_errors());
                        ravelin2::abort_if_errors();
                        unreachable!()
                    })
                },
                true,
                "",
                &["e"],
            ),
            (
                "abort_if_errors after a warning only",
                || {
                    test::expand(|| {
                        ravelin2::warning!(SpanRange::call_site(), "w").emit();
                        assert!(!ravelin2::has_errors());
                        ravelin2::abort_if_errors();
                        tokens("went on")
                    })
                },
                false,
                "went on",
                &["w"],
            ),
            (
                "an Err",
                || test::expand(|| first_tree(TokenStream::new())),
                true,
                "",
                &["no input"],
            ),
            (
                "an Ok",
                || test::expand(|| first_tree(tokens("x y"))),
                false,
                "x",
                &[],
            ),
            (
                "try_expand2's Err",
                || {
                    test::expand(|| -> TokenStream {
                        ravelin2::set_fallback2(tokens("fallback"));
                        let output = ravelin2::try_expand2(|| first_tree(TokenStream::new()));
                        unreachable!("{}", output)
                    })
                },
                true,
                "fallback",
                &["no input"],
            ),
            (
                "try_expand2's Ok",
                || test::expand(|| ravelin2::try_expand2(|| first_tree(tokens("y")))),
                false,
                "y",
                &[],
            ),
            (
                "a Diagnostic's abort",
                || {
                    test::expand(|| -> TokenStream {
                        ravelin2::Diagnostic::error(SpanRange::call_site(), "d").abort()
                    })
                },
                true,
                "",
                &["d"],
            ),
        ];
        for (what, run, stopped, output, messages) in cases {
            let expansion = run();
            assert_eq!(expansion.stopped, *stopped, "{}", what);
            assert_eq!(expansion.output.to_string(), *output, "{}", what);
            let found: Vec<&str> = expansion
                .diagnostics
                .iter()
                .map(|d| &d.message[..])
                .collect();
            assert_eq!(found, *messages, "{}", what);
        }
    }

    #[test]
    fn an_err_keeps_its_help() {
        let expansion = test::expand(|| first_tree(TokenStream::new()));
        assert_eq!(
            expansion.diagnostics[0].children[0].message,
            "give it a name"
        );
    }

    #[test]
    fn a_panic_with_nothing_recorded_goes_on_and_the_next_run_starts_clean() {
        let message = panic_message(|| {
            test::expand(|| -> TokenStream { panic!("the logic's own: {}", 7) });
        });
        assert_eq!(message, "the logic's own: 7");
        let expansion = test::expand(|| {
            assert!(!ravelin2::has_errors());
            TokenStream::new()
        });
        assert!(expansion.diagnostics.is_empty());
    }

    /// A payload whose own `Drop` panics.
    struct PanicsWhenDropped;

    impl Drop for PanicsWhenDropped {
        fn drop(&mut self) {
            panic!("the payload's drop panics");
        }
    }

    #[test]
    fn a_panic_after_something_recorded_is_one_more_error_and_a_stop() {
        // Each case: the run, its output, its texts as stable Rust orders them.
        let cases: &[(&str, fn() -> Expansion, &str, &[&str])] = &[
            (
                "after an error, a string payload",
                || {
                    test::expand(|| -> TokenStream {
                        ravelin2::error!(SpanRange::call_site(), "kept").emit();
                        panic!("the logic's own: {}", 7)
                    })
                },
                "",
                &[
                    "error at the call site: kept",
                    "error at the call site: proc macro panicked\n  \
                     = help: message: the logic's own: 7",
                ],
            ),
            (
                "after a fallback, a payload of another type",
                || {
                    test::expand(|| -> TokenStream {
                        ravelin2::set_fallback2(tokens("kept"));
                        panic::panic_any(7_u8)
                    })
                },
                "kept",
                &["error at the call site: proc macro panicked"],
            ),
            (
                "after a warning, a payload whose drop panics",
                || {
                    test::expand(|| -> TokenStream {
                        ravelin2::set_output_position(ravelin2::OutputPosition::Items);
                        ravelin2::warning!(SpanRange::call_site(), "kept").emit();
                        panic::panic_any(PanicsWhenDropped)
                    })
                },
                "",
                &[
                    "error at the call site: proc macro panicked",
                    "warning at the call site: kept",
                ],
            ),
            (
                "inside another run, each its own",
                || {
                    test::expand(|| -> TokenStream {
                        let inner = test::expand(|| -> TokenStream {
                            ravelin2::error!(SpanRange::call_site(), "inner").emit();
                            panic!("inner")
                        });
                        assert!(inner.stopped);
                        assert_eq!(inner.diagnostics.len(), 2);
                        ravelin2::error!(SpanRange::call_site(), "outer").emit();
                        panic!("outer")
                    })
                },
                "",
                &[
                    "error at the call site: outer",
                    "error at the call site: proc macro panicked\n  = help: message: outer",
                ],
            ),
        ];
        for (what, run, output, texts) in cases {
            let expansion = run();
            assert!(expansion.stopped, "{}", what);
            assert_eq!(expansion.output.to_string(), *output, "{}", what);
            if cfg!(feature = "span-locations") {
                let shown: Vec<String> = expansion
                    .shown_by(test::Toolchain::Stable)
                    .iter()
                    .map(ToString::to_string)
                    .collect();
                assert_eq!(shown, *texts, "{}", what);
            }
        }
        // Nothing of those runs is left for the next.
        let expansion = test::expand(|| assert!(!ravelin2::has_errors()));
        assert!(expansion.diagnostics.is_empty());
    }

    #[test]
    fn a_run_inside_a_run_reports_its_own() {
        let expansion = test::expand(|| {
            ravelin2::error!(SpanRange::call_site(), "outer").emit();
            let inner = test::expand(|| -> TokenStream {
                ravelin2::abort!(SpanRange::call_site(), "inner")
            });
            assert_eq!(inner.texts().len(), 1);
            assert!(inner.stopped);
            tokens("outer output")
        });
        let found: Vec<&str> = expansion
            .diagnostics
            .iter()
            .map(|d| &d.message[..])
            .collect();
        assert_eq!(found, ["outer"]);
        assert!(!expansion.stopped);
    }
}

mod outside_a_run {
    use super::*;

    /// Each call outside `test::expand` and outside a macro panics, naming
    /// itself and the fix.
    #[test]
    fn each_function_names_itself_and_test_expand() {
        let cases: &[(&str, fn())] = &[
            ("Diagnostic::emit", || {
                ravelin2::error!(SpanRange::call_site(), "e").emit()
            }),
            ("Diagnostic::abort", || {
                ravelin2::error!(SpanRange::call_site(), "e").abort()
            }),
            ("abort_if_errors", ravelin2::abort_if_errors),
            ("has_errors", || {
                let _ = ravelin2::has_errors();
            }),
            ("set_fallback2", || {
                let _ = ravelin2::set_fallback2(TokenStream::new());
            }),
            ("set_output_position", || {
                ravelin2::set_output_position(OutputPosition::Items)
            }),
        ];
        for (caller, call) in cases {
            assert_eq!(
                panic_message(call),
                format!(
                    "`ravelin2::{}` was called outside a run of `ravelin2::entry_point` on this \
                     thread: put `#[ravelin]` on the macro's entry function, and report from \
                     the thread that runs it (diagnostics cannot be reported from a thread that \
                     the macro spawned); in a unit test, run the macro's logic in \
                     `ravelin2::test::expand`, on proc_macro2 tokens",
                    caller
                )
            );
        }
    }

    #[test]
    fn what_gives_the_compilers_spans_or_tokens_panics_saying_so() {
        let expected = "`ravelin2::SpanRange::first`, `SpanRange::last` and \
                        `Error::to_compile_error` give the compiler's spans and tokens, which \
                        exist only inside a procedural macro: outside the compiler, read what \
                        `ravelin2::test::expand` returns";
        let cases: &[fn()] = &[
            || {
                let _ = SpanRange::call_site().first();
            },
            || {
                let _ = SpanRange::call_site().last();
            },
            || drop(Error::from(ravelin2::error!(SpanRange::call_site(), "e")).to_compile_error()),
        ];
        for call in cases {
            assert_eq!(panic_message(call), expected);
        }
    }
}

#[cfg(all(feature = "darling-0_14", feature = "span-locations"))]
mod conversions {
    use super::*;
    use darling014 as darling;
    use proc_macro2::TokenTree;
    use syn1 as syn;

    fn texts(error: impl Into<Error>) -> Vec<String> {
        let error = error.into();
        test::expand(|| Err::<TokenStream, _>(error)).texts()
    }

    #[test]
    fn syn_errors_keep_each_message_at_its_whole_range() {
        let input = tokens("struct S {\n    a: &'a str,\n}");
        let item: syn::ItemStruct = syn::parse2(input.clone()).unwrap();
        let field = item.fields.iter().next().unwrap();
        let mut error = syn::Error::new_spanned(&field.ty, "borrowed");
        error.combine(syn::Error::new(item.ident.span(), "named"));
        error.combine(syn::Error::new_spanned(&item, "all of it"));
        assert_eq!(
            texts(error),
            [
                "error at 2:8..2:15: borrowed",
                "error at 1:8..1:9: named",
                "error at 1:1..3:2: all of it"
            ]
        );
        let parse_error = syn::parse2::<syn::ItemStruct>(tokens("struct S { a }")).unwrap_err();
        assert_eq!(texts(parse_error), ["error at 1:14..1:15: expected `:`"]);
    }

    #[test]
    fn darling_errors_are_each_at_their_span() {
        let input = tokens("colour = 1, size");
        let trees: Vec<TokenTree> = input.into_iter().collect();
        let error = darling::Error::multiple(vec![
            darling::Error::unknown_field("colour").with_span(&trees[0]),
            darling::Error::custom("too big")
                .with_span(&trees[4])
                .at("size"),
        ]);
        assert_eq!(
            texts(error),
            [
                "error at 1:1..1:7: Unknown field: `colour`",
                "error at 1:13..1:17: too big at size"
            ]
        );
    }

    #[test]
    fn compile_error_streams_read_back_in_each_form() {
        let cases: &[(&str, &[&str])] = &[
            (
                r#"::core::compile_error! { "syn 2" }"#,
                &["error at 1:1..1:35: syn 2"],
            ),
            (
                r#"compile_error!("syn 1");"#,
                &["error at 1:1..1:24: syn 1"],
            ),
            (
                r#"std::compile_error!["a \"quote\"\n"]"#,
                &["error at 1:1..1:37: a \"quote\"\n"],
            ),
            (
                r##"compile_error!{r#"raw \n"#,} compile_error!("second")"##,
                &["error at 1:1..1:29: raw \\n", "error at 1:30..1:54: second"],
            ),
        ];
        for (source, expected) in cases {
            assert_eq!(
                texts(Error::from_compile_errors2(tokens(source))),
                *expected,
                "{}",
                source
            );
        }
    }

    #[test]
    fn a_message_in_an_invisible_group_reads_through_it() {
        let literal =
            proc_macro2::Group::new(proc_macro2::Delimiter::None, tokens(r#""passed on""#));
        let stream = quote::quote!(compile_error!(#literal));
        let error = Error::from_compile_errors2(stream);
        assert_eq!(error.to_string(), "passed on");
    }

    #[test]
    fn a_stream_of_anything_else_panics_naming_it() {
        let cases: &[(&str, &str)] = &[
            (
                "not_an_error!()",
                "ravelin2::Error::from_compile_errors: expected \
              `compile_error!(\"...\")`, found `not_an_error ! ()`",
            ),
            (
                "compile_error!(1)",
                "ravelin2::Error::from_compile_errors: expected \
              `compile_error!(\"...\")`, found `compile_error ! (1)`",
            ),
            (
                "",
                "ravelin2::Error::from_compile_errors2: expected `compile_error!(\"...\")`, \
              found nothing",
            ),
        ];
        for (source, expected) in cases {
            let stream = tokens(source);
            assert_eq!(
                panic_message(|| drop(Error::from_compile_errors2(stream))),
                *expected
            );
        }
    }
}

/// Without span locations, the same data with every place unknown.
#[cfg(not(feature = "span-locations"))]
#[test]
fn without_span_locations_every_place_is_unknown() {
    let input = tokens("a b");
    let expansion = test::expand(|| {
        ravelin2::error!(&input, "e"; help = "h")
            .span_note(&input, "n")
            .emit();
        ravelin2::warning!(SpanRange::call_site(), "w").emit();
    });
    let error = "error: e\n  = help: h\n  = note: n";
    let warning = "warning (not shown on stable Rust): w";
    // Stable shows warnings after every error; with the `nightly` feature,
    // the error that stands in for the empty output comes last.
    let (first, second) = if cfg!(feature = "nightly") {
        (warning, error)
    } else {
        (error, warning)
    };
    assert!(expansion
        .diagnostics
        .iter()
        .all(|diagnostic| diagnostic.at == test::Place::Unknown));
    assert_eq!(expansion.texts(), [first, second]);
}
