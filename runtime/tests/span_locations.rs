//! A range's lines and columns, read outside the compiler.
#![cfg(feature = "span-locations")]

use proc_macro2::{TokenStream, TokenTree};
use ravelin2::{LineColumn, SpanRange, ToSpanRange};

fn at(line: usize, column: usize) -> Option<LineColumn> {
    Some(LineColumn { line, column })
}

fn trees(text: &str) -> Vec<TokenTree> {
    text.parse::<TokenStream>().unwrap().into_iter().collect()
}

#[test]
fn start_and_end_are_rustc_columns_from_the_first_token_to_after_the_last() {
    // (text, first tree, last tree, start, end)
    let cases: &[(&str, usize, usize, Option<LineColumn>, Option<LineColumn>)] = &[
        ("x", 0, 0, at(1, 1), at(1, 2)),
        ("  name", 0, 0, at(1, 3), at(1, 7)),
        ("a b c", 1, 2, at(1, 3), at(1, 6)),
        ("first\n  second", 0, 1, at(1, 1), at(2, 9)),
        // A group is one tree, delimiters included, over its lines.
        ("(\n 1,\n 2\n)", 0, 0, at(1, 1), at(4, 2)),
        // Columns count characters, not bytes.
        ("\"é\" z", 1, 1, at(1, 5), at(1, 6)),
    ];
    for &(text, first, last, start, end) in cases {
        let trees = trees(text);
        let range = trees[first]
            .span_range()
            .join_range(trees[last].span_range());
        assert_eq!((range.start(), range.end()), (start, end), "{text:?}");
    }
}

#[test]
fn the_call_site_has_no_line() {
    let call_site = SpanRange::call_site();
    assert_eq!((call_site.start(), call_site.end()), (None, None));
    // Joined to a token, each end reads its own span.
    let token = trees("\n  y").remove(0).span_range();
    let joined = call_site.join_range(token);
    assert_eq!((joined.start(), joined.end()), (None, at(2, 4)));
}

#[test]
fn a_line_and_column_shows_as_rustc_prints_it() {
    assert_eq!(
        LineColumn {
            line: 12,
            column: 5
        }
        .to_string(),
        "12:5"
    );
}
