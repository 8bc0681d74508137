//! The macros' errors as data, without the compiler: each failure fixture
//! of the UI tests (`tests/ui/NAME.rs`) goes through the macro's logic as
//! rustc would hand it over, and every diagnostic must be as expected:
//! message, help and place, as lines and columns of the fixture, which are
//! those of `tests/ui/NAME.stderr`. What rustc prints of them is for the UI
//! tests.

use proc_macro2::{TokenStream, TokenTree};
use quote::ToTokens;
use ravelin2::test::{self, Expansion};

/// How rustc calls each macro, and so what it hands over.
#[derive(Clone, Copy, Debug)]
enum Call {
    /// `#[derive(Builder)]` on an item: the item, without the derive.
    Derive,
    /// `#[constructor(ARGS)]` on an item: `ARGS`, and the item without it.
    Attribute,
    /// `percents!(INPUT)`: `INPUT`.
    FunctionLike,
}

const OWNED: &str = "a builder field must own its value\n  \
                     = help: use an owned type, such as `String` for `&str`";

#[test]
fn each_failure_fixture_reports_its_errors_at_their_tokens() {
    let cases: &[(&str, Call, &[&str])] = &[
        // darling joins the spans of `colour = "red"` into one; a stable
        // compiler cannot join them, and underlines `colour` (5:31..5:37).
        ("bad-options", Call::Derive, &[
            "error at 5:31..5:45: Unknown field: `colour` at name",
            "error at 7:25..7:26: Unexpected literal type `int` at retries/default",
        ]),
        ("borrowed-fields", Call::Derive, &[
            &format!("error at 5:11..5:18: {}", OWNED),
            &format!("error at 7:16..7:35: {}", OWNED),
        ]),
        ("not-a-struct", Call::Derive, &[
            "error at 4:10..4:17: `Builder` needs a struct with named fields\n  \
             = help: write `struct Name { field: Type }`",
        ]),
        ("constructor-options", Call::Attribute, &["error at 3:32..3:38: Unknown field: `public`"]),
        ("constructor-tuple", Call::Attribute, &[
            "error at 4:17..4:27: `#[constructor]` needs named fields",
        ]),
        ("percents", Call::FunctionLike, &[
            "error at 4:41..4:44: `120` is over 100\n  = help: a percentage is from 0 to 100",
            "error at 4:46..4:49: `250` is over 100\n  = help: a percentage is from 0 to 100",
        ]),
    ];
    for (fixture, call, expected) in cases {
        let (expansion, item) = expand(fixture, *call);
        assert_eq!(expansion.texts(), *expected, "tests/ui/{}.rs", fixture);
        assert!(expansion.stopped, "tests/ui/{}.rs", fixture);
        // The attribute's fallback keeps the struct; the others output nothing.
        let kept = match call {
            Call::Attribute => item.to_string(),
            Call::Derive | Call::FunctionLike => String::new(),
        };
        assert_eq!(expansion.output.to_string(), kept, "tests/ui/{}.rs", fixture);
    }
}

#[test]
fn a_diagnostic_reads_field_by_field() {
    let (expansion, _) = expand("borrowed-fields", Call::Derive);
    let first = &expansion.diagnostics[0];
    assert_eq!(first.level, ravelin2::Level::Error);
    assert_eq!(first.message, "a builder field must own its value");
    assert_eq!(first.at, "5:11..5:18");
    assert_eq!(first.children[0].kind, test::ChildKind::Help);
    assert_eq!(first.children[0].message, "use an owned type, such as `String` for `&str`");
}

/// The macro of `call` run on the fixture, as rustc calls it there; and the
/// item it was given, if any.
fn expand(fixture: &str, call: Call) -> (Expansion, TokenStream) {
    let path = format!("{}/tests/ui/{}.rs", env!("CARGO_MANIFEST_DIR"), fixture);
    let source = std::fs::read_to_string(&path).expect("a fixture");
    let file = syn::parse_file(&source).expect("a fixture that parses");
    match call {
        Call::Derive => {
            let (_, item) = item_under(&file, "derive");
            (test::expand(|| super::builder(item.clone())), item)
        }
        Call::Attribute => {
            let (args, item) = item_under(&file, "constructor");
            (test::expand(|| super::expand_constructor(args, item.clone())), item)
        }
        Call::FunctionLike => {
            let input = macro_input(file.into_token_stream(), "percents").expect("a call");
            (test::expand(|| super::expand_percents(input)), TokenStream::new())
        }
    }
}

/// The item of `file` under the attribute `name`, without it, and what the
/// attribute holds inside its parentheses.
fn item_under(file: &syn::File, name: &str) -> (TokenStream, TokenStream) {
    for item in &file.items {
        let mut item = item.clone();
        let attributes = match &mut item {
            syn::Item::Struct(item) => &mut item.attrs,
            syn::Item::Enum(item) => &mut item.attrs,
            _ => continue,
        };
        if let Some(index) = attributes.iter().position(|a| a.path.is_ident(name)) {
            let attribute = attributes.remove(index);
            let args = match attribute.tokens.into_iter().next() {
                Some(TokenTree::Group(group)) => group.stream(),
                _ => TokenStream::new(),
            };
            return (args, item.into_token_stream());
        }
    }
    panic!("no item under #[{}]", name)
}

/// The input of the first `name!(..)` in `tokens`, at any depth.
fn macro_input(tokens: TokenStream, name: &str) -> Option<TokenStream> {
    let trees: Vec<TokenTree> = tokens.into_iter().collect();
    for (index, tree) in trees.iter().enumerate() {
        match (tree, trees.get(index + 1), trees.get(index + 2)) {
            (TokenTree::Ident(ident), Some(TokenTree::Punct(bang)), Some(TokenTree::Group(group)))
                if ident == name && bang.as_char() == '!' =>
            {
                return Some(group.stream());
            }
            (TokenTree::Group(group), _, _) => {
                if let Some(input) = macro_input(group.stream(), name) {
                    return Some(input);
                }
            }
            _ => {}
        }
    }
    None
}
