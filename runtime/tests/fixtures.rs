//! A fixture's invocations handed over as rustc hands them, and what rustc
//! prints for them: `rendering/consumer.rs` with the four macros below,
//! whose output through each rustc (`rustc --edition 2021 --crate-type lib
//! --extern ..` on that file, with the macros built through `#[ravelin]`)
//! is kept in `rendering/*.stderr`.

#![cfg(feature = "span-locations")]

use proc_macro2::{Span, TokenStream, TokenTree};
use ravelin2::test::{self, Expansion, Fixture, Form, Invocation, MacroKind, Toolchain};
use ravelin2::{Diagnostic, OutputPosition, SpanRange, ToSpanRange};

fn trees(tokens: TokenStream) -> Vec<TokenTree> {
    tokens.into_iter().collect()
}

fn inside(tree: &TokenTree) -> Vec<TokenTree> {
    match tree {
        TokenTree::Group(group) => trees(group.stream()),
        other => panic!("a group, not {}", other),
    }
}

/// A span over several tokens, as syn's `Spanned::span` joins it.
fn joined(first: &TokenTree, last: &TokenTree) -> Span {
    first.span().join(last.span()).expect("one file")
}

/// `#[derive(Probe)]` on `struct Point<T, U> { x: Vec<T>, y: U }`.
fn derive(input: TokenStream) -> TokenStream {
    ravelin2::set_output_position(OutputPosition::Items);
    let item = trees(input);
    let name = &item[2];
    let field = inside(&item[8]);
    ravelin2::warning!(name, "a warning at the name"; help = "a help\nwith two lines").emit();
    ravelin2::error!(SpanRange::call_site(), "at the call site").emit();
    ravelin2::error!(joined(&field[0], &field[5]), "joined over a field"; note = "a note").emit();
    Diagnostic::error(name, "with a span note")
        .span_note(joined(&field[2], &field[5]), "the type is here")
        .emit();
    let ty = field[2].span_range().join_range(field[5].span_range());
    ravelin2::warning!(ty, "second warning").emit();
    let made: TokenStream = "u8".parse().unwrap();
    ravelin2::error!(&made, "parsed from text").emit();
    TokenStream::new()
}

/// `#[probe_attr(..)]`: fails at its call site, keeping the item.
fn attribute(_args: TokenStream, item: TokenStream) -> TokenStream {
    ravelin2::set_output_position(OutputPosition::Items);
    ravelin2::set_fallback2(item);
    ravelin2::abort!(SpanRange::call_site(), "attribute at the call site");
}

/// `probe!(..)`, an expression.
fn expression(input: TokenStream) -> TokenStream {
    ravelin2::set_output_position(OutputPosition::Expression);
    let first = trees(input).remove(0);
    ravelin2::warning!(&first, "expression warning").emit();
    ravelin2::error!(SpanRange::call_site(), "function at the call site").emit();
    ravelin2::abort_if_errors();
    quote::quote!(1u8)
}

/// `probe_any!(..)`, which declares no position.
fn undeclared(input: TokenStream) -> TokenStream {
    let trees = trees(input);
    ravelin2::error!(&trees[0], "undeclared at a token"; help = "a help").emit();
    ravelin2::error!(&trees[1], "undeclared second").emit();
    ravelin2::abort_if_errors();
    TokenStream::new()
}

fn read(name: &str) -> String {
    let path = format!("{}/tests/rendering/{}", env!("CARGO_MANIFEST_DIR"), name);
    std::fs::read_to_string(&path).expect(&path)
}

fn only(fixture: &Fixture, kind: MacroKind, name: &str) -> Invocation {
    let mut calls = fixture.invocations(kind, name).unwrap();
    assert_eq!(calls.len(), 1, "{}", name);
    calls.remove(0)
}

#[test]
fn every_form_renders_as_each_rustc_prints_it() {
    let fixture = Fixture::from_text("user/src/lib.rs", &read("consumer.rs"));
    let derived = only(&fixture, MacroKind::Derive, "Probe");
    let attributed = only(&fixture, MacroKind::Attribute, "probe_attr");
    let called = only(&fixture, MacroKind::FunctionLike, "probe");
    let any = only(&fixture, MacroKind::FunctionLike, "probe_any");
    let runs: Vec<(&Invocation, Expansion)> = vec![
        (&derived, derived.expand(|| derive(derived.input()))),
        (
            &attributed,
            attributed.expand(|| attribute(attributed.args(), attributed.input())),
        ),
        (&called, called.expand(|| expression(called.input()))),
        (&any, any.expand(|| undeclared(any.input()))),
    ];
    let runs: Vec<(&Invocation, &Expansion)> = runs
        .iter()
        .map(|(call, expansion)| (*call, expansion))
        .collect();
    for (toolchain, expected) in [
        (Toolchain::Rust163, "rust-1.63.stderr"),
        (Toolchain::Stable, "stable.stderr"),
        (Toolchain::Nightly, "nightly.stderr"),
    ] {
        let rendered = test::render(&fixture, &runs, toolchain, Form::Rustc).unwrap();
        assert_eq!(rendered, read(expected), "{:?}", toolchain);
    }
}

#[test]
fn a_layout_it_does_not_know_is_named_not_drawn() {
    let cases: &[(&str, fn(TokenStream), &str)] = &[
        (
            "m!(a\n  b);\n",
            |input| {
                ravelin2::set_output_position(OutputPosition::Items);
                ravelin2::error!(&input, "two lines").emit();
            },
            "cannot render `error: two lines` as rustc does: its place spans lines",
        ),
        (
            "m!(\ta);\n",
            |input| {
                ravelin2::set_output_position(OutputPosition::Items);
                ravelin2::error!(&input, "after a tab").emit();
            },
            "cannot render `error: after a tab` as rustc does: its line holds",
        ),
        (
            "m!(a);\n",
            |input| {
                ravelin2::set_output_position(OutputPosition::Items);
                ravelin2::warning!(SpanRange::call_site(), "a warning").emit();
                ravelin2::error!(&input, "an error").emit();
            },
            "cannot render `warning: a warning` as rustc does: a warning that rustc notes",
        ),
    ];
    for (text, logic, expected) in cases {
        let fixture = Fixture::from_text("tests/ui/m.rs", text);
        let call = only(&fixture, MacroKind::FunctionLike, "m");
        let expansion = call.expand(|| logic(call.input()));
        let error = test::render(
            &fixture,
            &[(&call, &expansion)],
            Toolchain::Stable,
            Form::Trybuild,
        )
        .unwrap_err();
        assert!(
            error.to_string().starts_with(expected),
            "{:?}: {}",
            text,
            error
        );
    }
}

#[test]
fn each_invocation_is_handed_over_as_rustc_does() {
    let cases: &[(&str, MacroKind, &str, &[(&str, &str)])] = &[
        // The derive's item keeps its other attributes, not the derive.
        (
            "#[doc = \"d\"]\n#[derive(Debug, B)]\n#[b(x)]\nstruct S { f: u8 }\n",
            MacroKind::Derive,
            "B",
            &[("", "# [doc = \"d\"] # [b (x)] struct S { f : u8 }")],
        ),
        (
            "#[derive(a::B)]\nenum E {}\nfn main() {}\n",
            MacroKind::Derive,
            "B",
            &[("", "enum E { }")],
        ),
        (
            "#[derive(B)] struct T;\nmod m { #[derive(B)] struct U(u8); }\n",
            MacroKind::Derive,
            "B",
            &[("", "struct T ;"), ("", "struct U (u8) ;")],
        ),
        (
            "#[a::attr(one, two = 2)]\npub(crate) fn f() {}\n",
            MacroKind::Attribute,
            "attr",
            &[("one , two = 2", "pub (crate) fn f () { }")],
        ),
        (
            "impl T { #[attr] const C: u8 = { 1 }; }\n#[attr] use a::{b, c};\n",
            MacroKind::Attribute,
            "attr",
            &[("", "const C : u8 = { 1 } ;"), ("", "use a :: { b , c } ;")],
        ),
        (
            "fn main() { m!(1); a::m![2]; }\nm! { 3 }\nmacro_rules! m { () => {} }\n",
            MacroKind::FunctionLike,
            "m",
            &[("", "1"), ("", "2"), ("", "3")],
        ),
    ];
    for (text, kind, name, expected) in cases {
        let fixture = Fixture::from_text("tests/ui/f.rs", text);
        let found: Vec<(String, String)> = fixture
            .invocations(*kind, name)
            .unwrap()
            .iter()
            .map(|call| (call.args().to_string(), call.input().to_string()))
            .collect();
        let expected: Vec<(String, String)> = expected
            .iter()
            .map(|(args, input)| (args.to_string(), input.to_string()))
            .collect();
        assert_eq!(found, expected, "{:?}", text);
    }
}

#[test]
fn every_token_keeps_its_place_in_the_file() {
    let fixture = Fixture::from_text(
        "tests/ui/f.rs",
        "// one\n#[derive(B)]\nstruct S {\n  f: u8 }\n",
    );
    let call = only(&fixture, MacroKind::Derive, "B");
    let expansion = call.expand(|| {
        let fields = inside(&trees(call.input())[2]);
        ravelin2::error!(&fields[2], "here").emit();
    });
    assert_eq!(expansion.texts(), ["error at 4:6..4:8: here"]);
}

#[test]
fn a_fixture_without_the_macro_says_so() {
    let fixture = Fixture::from_text(
        "tests/ui/none.rs",
        "#[derive(A)] struct S;\nfn main() { b!(); }\n",
    );
    let cases = [
        (
            MacroKind::Derive,
            "B",
            "tests/ui/none.rs holds no `#[derive(B)]` on an item",
        ),
        (
            MacroKind::Attribute,
            "A",
            "tests/ui/none.rs holds no `#[A]` on an item",
        ),
        (
            MacroKind::FunctionLike,
            "a",
            "tests/ui/none.rs holds no call `a!(..)`, `a![..]` or `a! {..}`",
        ),
    ];
    for (kind, name, expected) in cases {
        let error = fixture.invocations(kind, name).unwrap_err();
        assert_eq!(error.to_string(), expected, "{:?} {}", kind, name);
    }
}

#[test]
fn a_joined_span_is_underlined_at_its_first_token() {
    let fixture = Fixture::from_text("tests/ui/j.rs", "m!(rename = \"x\", (a, b) c);\n");
    let call = only(&fixture, MacroKind::FunctionLike, "m");
    let expansion = call.expand(|| {
        let trees = trees(call.input());
        ravelin2::error!(joined(&trees[0], &trees[2]), "joined").emit();
        ravelin2::error!(joined(&trees[4], &trees[5]), "from a group").emit();
        ravelin2::error!(
            trees[0].span_range().join_range(trees[2].span_range()),
            "a range"
        )
        .emit();
    });
    assert_eq!(
        expansion.texts(),
        [
            "error at 1:4..1:10: joined",
            "error at 1:18..1:24: from a group",
            "error at 1:4..1:16: a range",
        ]
    );
}

/// A directory of its own under the system's, with `files` in it.
fn ui_directory(name: &str, files: &[(&str, &str)]) -> std::path::PathBuf {
    let directory = std::env::temp_dir().join(format!("ravelin2-{}-{}", name, std::process::id()));
    std::fs::create_dir_all(&directory).unwrap();
    for (file, text) in files {
        std::fs::write(directory.join(file), text).unwrap();
    }
    directory
}

fn over_100(input: TokenStream) -> TokenStream {
    ravelin2::set_output_position(OutputPosition::Items);
    for number in input {
        if number.to_string().parse::<u32>().map_or(false, |n| n > 100) {
            ravelin2::error!(&number, "`{}` is over 100", number).emit();
        }
    }
    TokenStream::new()
}

const FIXTURE: &str = "percents!(50 120);\nconst X: u8 = \"no\";\n";

/// What rustc prints for FIXTURE, PATH standing for its path.
const MACRO_BLOCK: &str = "error: `120` is over 100
 --> PATH:1:14
  |
1 | percents!(50 120);
  |              ^^^
";

const CONSUMER_BLOCK: &str = "error[E0308]: mismatched types
 --> PATH:2:15
  |
2 | const X: u8 = \"no\";
  |               ^^^^ expected `u8`, found `&str`
";

#[test]
fn a_fixture_checks_against_its_stderr() {
    // The `.stderr`, and what the check must say: nothing, the blocks it
    // leaves alone, or the lines of its diff.
    let cases: &[(&str, Result<&[&str], &[&str]>)] = &[
        (MACRO_BLOCK, Ok(&[])),
        // The consumer's own error is not the macro's to check.
        ("MACRO\nCONSUMER", Ok(&["error[E0308]: mismatched types"])),
        (
            "MACRO\nwarning: unused variable: `y`\n --> PATH:2:7\n",
            Ok(&["warning: unused variable: `y`"]),
        ),
        (
            "error: `120` is over 99\n --> PATH:1:14\n  |\n1 | percents!(50 120);\n  |              ^^^\n",
            Err(&[
                "DIR/f.stderr differs from what rustc would print for PATH (- expected, + actual):",
                "- error: `120` is over 99",
                "+ error: `120` is over 100",
                "   --> PATH:1:14",
            ]),
        ),
        // A macro's block that it no longer reports fails, as one it
        // reports otherwise.
        ("MACRO\nerror: `50` is odd\n --> PATH:1:11\n", Err(&["- error: `50` is odd"])),
        ("", Err(&["+ error: `120` is over 100"])),
        // No `.stderr` at all.
        ("NONE", Err(&["DIR/f.stderr does not exist: run with TRYBUILD=overwrite to write it"])),
    ];
    for (index, (stderr, expected)) in cases.iter().enumerate() {
        let directory = ui_directory(&format!("check-{}", index), &[("f.rs", FIXTURE)]);
        let path = directory.join("f.rs").display().to_string();
        let stderr = stderr
            .replace("MACRO", MACRO_BLOCK)
            .replace("CONSUMER", CONSUMER_BLOCK)
            .replace("PATH", &path);
        if stderr != "NONE" {
            std::fs::write(directory.join("f.stderr"), stderr).unwrap();
        }
        let outcome = std::panic::catch_unwind(|| {
            test::check_function_like(&path, "percents", over_100).not_checked
        });
        match (outcome, expected) {
            (Ok(not_checked), Ok(expected)) => assert_eq!(not_checked, *expected, "case {}", index),
            (Err(payload), Err(lines)) => {
                let message = payload.downcast_ref::<String>().expect("a message");
                for line in *lines {
                    let line = line
                        .replace("PATH", &path)
                        .replace("DIR", &directory.display().to_string());
                    assert!(
                        message.lines().any(|l| l == line),
                        "case {}: {}\n{}",
                        index,
                        line,
                        message
                    );
                }
            }
            (Ok(_), Err(_)) => panic!("case {}: passed, but must fail", index),
            (Err(_), Ok(_)) => panic!("case {}: failed, but must pass", index),
        }
        std::fs::remove_dir_all(&directory).unwrap();
    }
}

/// A derive warns at its call site, its output made from text or naming
/// the input's type.
fn call_site_warning(input: TokenStream, name_the_type: bool) -> TokenStream {
    ravelin2::set_output_position(OutputPosition::Items);
    ravelin2::warning!(SpanRange::call_site(), "at the call site").emit();
    if name_the_type {
        let name = trees(input).remove(1);
        quote::quote!(impl #name {})
    } else {
        "impl S {}".parse().unwrap()
    }
}

#[test]
fn a_derives_warning_at_its_call_site_shows_where_the_run_holds_a_consumers_token() {
    let fixture = Fixture::from_text(
        "tests/ui/w.rs",
        "#[derive(W)]\nstruct S;\n#[w]\nstruct T;\nw!(struct U;);\n",
    );
    // Each case: the invocation, whether the output names the type, and
    // whether stable Rust shows the warning.
    let cases: &[(MacroKind, &str, bool, bool)] = &[
        (MacroKind::Derive, "W", false, false),
        (MacroKind::Derive, "W", true, true),
        (MacroKind::Attribute, "w", false, true),
        (MacroKind::FunctionLike, "w", false, true),
    ];
    for (kind, name, name_the_type, shown) in cases {
        let call = only(&fixture, *kind, name);
        let expansion = call.expand(|| call_site_warning(call.input(), *name_the_type));
        let warning = &expansion.shown_by(Toolchain::Stable)[0];
        assert_eq!(
            warning.shown_on_stable, *shown,
            "{:?} naming the type: {}",
            kind, name_the_type
        );
        // Nightly shows it through the compiler, whatever the kind.
        let nightly = &expansion.shown_by(Toolchain::Nightly)[0];
        assert_eq!(nightly.at, "the call site");
    }
    // Without the invocation, the kind is unknown: said to show.
    let input: TokenStream = "struct S;".parse().unwrap();
    let expansion = test::expand(|| call_site_warning(input, false));
    assert!(expansion.shown_by(Toolchain::Stable)[0].shown_on_stable);
}

#[test]
fn the_note_names_the_macro_by_the_path_its_call_wrote() {
    let fixture = Fixture::from_text(
        "tests/ui/p.rs",
        "a::m!(x);\n#[a::b::attr]\nfn f() {}\n#[derive(a::D)]\nstruct S;\nm!(y);\n",
    );
    let cases: &[(MacroKind, &str, usize, &str)] = &[
        (MacroKind::FunctionLike, "m", 0, "macro `a::m`"),
        (MacroKind::FunctionLike, "m", 1, "macro `m`"),
        (
            MacroKind::Attribute,
            "attr",
            0,
            "attribute macro `a::b::attr`",
        ),
        (MacroKind::Derive, "D", 0, "derive macro `a::D`"),
    ];
    for (kind, name, index, named) in cases {
        let call = &fixture.invocations(*kind, name).unwrap()[*index];
        let expansion = call.expand(|| {
            ravelin2::error!(SpanRange::call_site(), "at the call site").emit();
        });
        let text = test::render(
            &fixture,
            &[(call, &expansion)],
            Toolchain::Stable,
            Form::Trybuild,
        )
        .unwrap();
        let note = format!(
            "= note: this error originates in the {} (in Nightly builds",
            named
        );
        assert!(text.contains(&note), "{:?}: {}", kind, text);
    }
}

#[test]
fn a_line_that_rustc_cuts_with_dots_is_refused_and_one_it_draws_whole_is_rendered() {
    // Each case, as rustc was seen to draw it: the line's number, its
    // indent and length, the toolchain, and whether rustc cuts it.
    let cases: &[(usize, usize, usize, Toolchain, bool)] = &[
        (1, 0, 140, Toolchain::Rust163, false),
        (1, 0, 141, Toolchain::Rust163, true),
        (10, 0, 140, Toolchain::Rust163, false),
        (1, 0, 136, Toolchain::Stable, false),
        (1, 0, 137, Toolchain::Stable, true),
        (10, 0, 135, Toolchain::Stable, false),
        (10, 0, 136, Toolchain::Stable, true),
        (100, 0, 134, Toolchain::Stable, false),
        (100, 0, 135, Toolchain::Stable, true),
        (1, 26, 40, Toolchain::Stable, false),
        (1, 27, 40, Toolchain::Stable, true),
        (1, 27, 40, Toolchain::Rust163, true),
    ];
    for (number, indent, length, toolchain, cut) in cases {
        let mut line = format!("{}m!(a); //", " ".repeat(*indent));
        while line.len() < *length {
            line.push('x');
        }
        let text = format!("{}{}\n", "\n".repeat(number - 1), line);
        let fixture = Fixture::from_text("tests/ui/m.rs", &text);
        let call = only(&fixture, MacroKind::FunctionLike, "m");
        let expansion = call.expand(|| {
            ravelin2::set_output_position(OutputPosition::Items);
            ravelin2::error!(&call.input(), "here").emit();
        });
        let rendered = test::render(&fixture, &[(&call, &expansion)], *toolchain, Form::Trybuild);
        let what = format!(
            "line {} indented {} of {} on {:?}",
            number, indent, length, toolchain
        );
        match rendered {
            Ok(text) => {
                assert!(!cut, "{}: rendered", what);
                assert!(text.contains(&line), "{}: {}", what, text);
            }
            Err(refused) => {
                assert!(cut, "{}: {}", what, refused);
                assert!(
                    refused
                        .to_string()
                        .starts_with("cannot render `error: here`"),
                    "{}",
                    what
                );
                assert!(refused.why.contains("cuts it with `...`"), "{}", what);
            }
        }
    }
}
