//! Reading back a stream of `compile_error!` invocations, the form in which
//! other libraries hand over their errors, as one diagnostic each: the
//! compiler's stream inside a macro, and `proc_macro2`'s outside the compiler.

use crate::diagnostic::Diagnostic;
use crate::span_range::SpanRange;
use proc_macro::{Delimiter, Spacing, TokenTree};
use std::fmt::Display;

/// What the reader asks of a token tree, the compiler's or `proc_macro2`'s,
/// which have the same shape.
pub(crate) trait Tree: Clone {
    type Stream: IntoIterator<Item = Self> + FromIterator<Self> + Display;
    fn is_ident(&self, name: &str) -> bool;
    /// A punctuation's character, and whether it is joint to the next.
    fn punct(&self) -> Option<(char, bool)>;
    /// A group's delimiter; `None` for any other tree.
    fn delimiter(&self) -> Option<Delimiter>;
    /// A group's stream; asked of groups only.
    fn stream(&self) -> Self::Stream;
    /// A literal as written.
    fn literal(&self) -> Option<String>;
    /// From the start of `self` to the end of `last`.
    fn range_to(&self, last: &Self) -> SpanRange;
}

/// One diagnostic per `compile_error!` invocation in `tokens`, at the range
/// from the invocation's first token to its last, in order.
///
/// Accepted forms: `compile_error!`, optionally behind a path of `::`,
/// `core` and `std` (syn 1 writes `compile_error!("..")`, syn 2
/// `::core::compile_error! {".."}`), any delimiter, a string literal (raw
/// or not) with an optional trailing comma, and an optional `;` after.
/// Invisible groups, in which a macro passes on what it was given, are
/// read through, around the invocations and in their arguments.
///
/// # Panics
///
/// When `tokens` hold anything else: nothing is dropped without a word.
pub(crate) fn diagnostics<T: Tree>(tokens: T::Stream) -> Vec<Diagnostic> {
    let trees = without_invisible_groups::<T>(tokens);
    let mut diagnostics = Vec::new();
    let mut rest = &trees[..];
    while !rest.is_empty() {
        match invocation(rest) {
            Some((diagnostic, used)) => {
                diagnostics.push(diagnostic);
                rest = &rest[used..];
            }
            None => panic!(
                "ravelin2::Error::from_compile_errors: expected `compile_error!(\"...\")`, \
                 found `{}`",
                rest.iter().cloned().collect::<T::Stream>()
            ),
        }
    }
    diagnostics
}

/// The trees of `tokens`, each invisible group replaced by its own trees:
/// they print alike, so a message that shows them must see them alike.
fn without_invisible_groups<T: Tree>(tokens: T::Stream) -> Vec<T> {
    let mut trees = Vec::new();
    let mut pending = vec![tokens.into_iter()];
    while let Some(level) = pending.last_mut() {
        match level.next() {
            Some(tree) if tree.delimiter() == Some(Delimiter::None) => {
                pending.push(tree.stream().into_iter());
            }
            Some(tree) => trees.push(tree),
            None => {
                pending.pop();
            }
        }
    }
    trees
}

/// The invocation at the start of `trees` and how many trees it took.
fn invocation<T: Tree>(trees: &[T]) -> Option<(Diagnostic, usize)> {
    let path = path_length(trees);
    let (name, bang, arguments) = (trees.get(path)?, trees.get(path + 1)?, trees.get(path + 2)?);
    if !name.is_ident("compile_error") || !is_punct(bang, '!') {
        return None;
    }
    match arguments.delimiter() {
        Some(delimiter) if delimiter != Delimiter::None => {}
        _ => return None,
    }
    let message = message::<T>(arguments.stream())?;
    let mut used = path + 3;
    if trees.get(used).map_or(false, |tree| is_punct(tree, ';')) {
        used += 1;
    }
    let range = trees[0].range_to(arguments);
    Some((Diagnostic::error(range, message), used))
}

/// How many trees the path before `compile_error` takes: `::`, `core::`,
/// `::std::`, or none.
fn path_length<T: Tree>(trees: &[T]) -> usize {
    let mut length = 0;
    if is_path_separator(&trees[length..]) {
        length += 2;
    }
    match trees.get(length) {
        Some(tree) if tree.is_ident("core") || tree.is_ident("std") => {
            if is_path_separator(&trees[length + 1..]) {
                length + 3
            } else {
                0
            }
        }
        _ if length == 2 => 0, // `::compile_error` names no macro
        _ => length,
    }
}

fn is_path_separator<T: Tree>(trees: &[T]) -> bool {
    match trees {
        [first, second, ..] => first.punct() == Some((':', true)) && is_punct(second, ':'),
        _ => false,
    }
}

fn is_punct<T: Tree>(tree: &T, ch: char) -> bool {
    tree.punct().map_or(false, |(found, _)| found == ch)
}

/// The text of the one string literal in `arguments`, which may be
/// followed by a comma.
fn message<T: Tree>(arguments: T::Stream) -> Option<String> {
    match &without_invisible_groups::<T>(arguments)[..] {
        [literal] => string_value(&literal.literal()?),
        [literal, comma] if is_punct(comma, ',') => string_value(&literal.literal()?),
        _ => None,
    }
}

impl Tree for TokenTree {
    type Stream = proc_macro::TokenStream;

    fn is_ident(&self, name: &str) -> bool {
        matches!(self, TokenTree::Ident(ident) if ident.to_string() == name)
    }

    fn punct(&self) -> Option<(char, bool)> {
        match self {
            TokenTree::Punct(punct) => Some((punct.as_char(), punct.spacing() == Spacing::Joint)),
            _ => None,
        }
    }

    fn delimiter(&self) -> Option<Delimiter> {
        match self {
            TokenTree::Group(group) => Some(group.delimiter()),
            _ => None,
        }
    }

    fn stream(&self) -> proc_macro::TokenStream {
        match self {
            TokenTree::Group(group) => group.stream(),
            _ => proc_macro::TokenStream::new(),
        }
    }

    fn literal(&self) -> Option<String> {
        match self {
            TokenTree::Literal(literal) => Some(literal.to_string()),
            _ => None,
        }
    }

    fn range_to(&self, last: &TokenTree) -> SpanRange {
        SpanRange::new(self.span(), last.span())
    }
}

#[cfg(feature = "proc-macro2")]
impl Tree for proc_macro2::TokenTree {
    type Stream = proc_macro2::TokenStream;

    fn is_ident(&self, name: &str) -> bool {
        matches!(self, proc_macro2::TokenTree::Ident(ident) if ident == name)
    }

    fn punct(&self) -> Option<(char, bool)> {
        match self {
            proc_macro2::TokenTree::Punct(punct) => Some((
                punct.as_char(),
                punct.spacing() == proc_macro2::Spacing::Joint,
            )),
            _ => None,
        }
    }

    fn delimiter(&self) -> Option<Delimiter> {
        match self {
            proc_macro2::TokenTree::Group(group) => Some(match group.delimiter() {
                proc_macro2::Delimiter::Parenthesis => Delimiter::Parenthesis,
                proc_macro2::Delimiter::Brace => Delimiter::Brace,
                proc_macro2::Delimiter::Bracket => Delimiter::Bracket,
                proc_macro2::Delimiter::None => Delimiter::None,
            }),
            _ => None,
        }
    }

    fn stream(&self) -> proc_macro2::TokenStream {
        match self {
            proc_macro2::TokenTree::Group(group) => group.stream(),
            _ => proc_macro2::TokenStream::new(),
        }
    }

    fn literal(&self) -> Option<String> {
        match self {
            proc_macro2::TokenTree::Literal(literal) => Some(literal.to_string()),
            _ => None,
        }
    }

    fn range_to(&self, last: &proc_macro2::TokenTree) -> SpanRange {
        crate::places::proc_macro2_range(self.span(), last.span())
    }
}

/// The value of a string literal as written in source: `"..."` with its
/// escapes, or `r#"..."#`. `None` for any other literal.
pub(crate) fn string_value(source: &str) -> Option<String> {
    if let Some(raw) = source.strip_prefix('r') {
        let hashes = raw.len() - raw.trim_start_matches('#').len();
        let body = raw.get(hashes..raw.len().checked_sub(hashes)?)?;
        return body.strip_prefix('"')?.strip_suffix('"').map(str::to_owned);
    }
    let body = source.strip_prefix('"')?.strip_suffix('"')?;
    unescape(body)
}

/// The text of a string literal's body: `\n`, `\r`, `\t`, `\\`, `\0`,
/// `\'`, `\"`, `\xNN`, `\u{N..}`, and a `\` at the end of a line, which
/// skips the line break and the whitespace after it.
fn unescape(body: &str) -> Option<String> {
    let mut text = String::with_capacity(body.len());
    let mut chars = body.chars().peekable();
    while let Some(ch) = chars.next() {
        if ch != '\\' {
            text.push(ch);
            continue;
        }
        match chars.next()? {
            'n' => text.push('\n'),
            'r' => text.push('\r'),
            't' => text.push('\t'),
            '\\' => text.push('\\'),
            '0' => text.push('\0'),
            '\'' => text.push('\''),
            '"' => text.push('"'),
            'x' => {
                let digits: String = [chars.next()?, chars.next()?].iter().collect();
                let value = u8::from_str_radix(&digits, 16).ok().filter(u8::is_ascii)?;
                text.push(char::from(value));
            }
            'u' => {
                if chars.next()? != '{' {
                    return None;
                }
                let mut digits = String::new();
                loop {
                    match chars.next()? {
                        '}' => break,
                        '_' => {}
                        digit => digits.push(digit),
                    }
                }
                text.push(char::from_u32(u32::from_str_radix(&digits, 16).ok()?)?);
            }
            '\n' => {
                while chars.peek().map_or(false, |next| next.is_whitespace()) {
                    chars.next();
                }
            }
            _ => return None,
        }
    }
    Some(text)
}

#[cfg(test)]
mod tests {
    use super::string_value;

    #[test]
    fn string_literals_read_back_as_written() {
        let cases: &[(&str, Option<&str>)] = &[
            (r#""plain""#, Some("plain")),
            (r#""""#, Some("")),
            (
                r#""quote \" and \\ backslash""#,
                Some("quote \" and \\ backslash"),
            ),
            (r#""a\nb\r\tc\0""#, Some("a\nb\r\tc\0")),
            (r#""it\'s""#, Some("it's")),
            (r#""\x41\x7f""#, Some("A\x7f")),
            (r#""\u{e9}\u{1F600}\u{1_0000}""#, Some("é😀\u{10000}")),
            ("\"one \\\n    two\"", Some("one two")),
            ("\"line\nbreak\"", Some("line\nbreak")),
            (r##"r"raw \n""##, Some("raw \\n")),
            (r###"r#"has "quotes""#"###, Some("has \"quotes\"")),
            (r#""é unescaped""#, Some("é unescaped")),
            // Not string literals, or escapes rustc rejects.
            ("'c'", None),
            ("42", None),
            (r#"b"bytes""#, None),
            (r#""\x80""#, None),
            (r#""\u{110000}""#, None),
            (r#""\q""#, None),
            (r#""unterminated \"#, None),
            (r##"r#"unbalanced""##, None),
        ];
        for (source, expected) in cases {
            assert_eq!(
                string_value(source).as_deref(),
                *expected,
                "reading {}",
                source
            );
        }
    }
}
