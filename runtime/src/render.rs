//! The output of a run that emitted diagnostics: `compile_error!`
//! invocations on stable Rust, the compiler's diagnostic API behind the
//! `nightly` feature.

use crate::diagnostic::{ChildKind, Diagnostic, Level};
use crate::span_range::SpanRange;
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

/// Where the macro's output goes, as far as the macro declared it.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub(crate) enum Position {
    /// Not declared: items or statements are assumed for errors, and
    /// warnings have no stable form.
    Unknown,
    /// Items or statements.
    Items,
    /// One expression.
    Expression,
}

/// `base` with `diagnostics` reported: on stable Rust, `base` followed by
/// one `compile_error!` per error, or in expression position one block
/// holding them and `base`.
#[cfg(not(feature = "nightly"))]
pub(crate) fn output(
    base: TokenStream,
    diagnostics: Vec<Diagnostic>,
    position: Position,
) -> TokenStream {
    let mut errors = Vec::new();
    let mut warnings = TokenStream::new();
    for diagnostic in diagnostics {
        match diagnostic.level {
            Level::Error => errors.push(compile_error(diagnostic.range, &stable_text(&diagnostic))),
            Level::Warning if position != Position::Unknown => {
                warnings.extend(deprecation_warning(&diagnostic));
            }
            Level::Warning => {}
        }
    }
    let warnings = if warnings.is_empty() {
        TokenStream::new()
    } else {
        unnamed_const(warnings)
    };
    assemble(base, warnings, errors, position)
}

/// `base` with `diagnostics` reported: each through the compiler's
/// diagnostic API, except that an expression with nothing else to stand
/// for it ends in the last error's `compile_error!`.
#[cfg(feature = "nightly")]
pub(crate) fn output(
    base: TokenStream,
    mut diagnostics: Vec<Diagnostic>,
    position: Position,
) -> TokenStream {
    let mut errors = Vec::new();
    if position == Position::Expression && base.is_empty() {
        if let Some(last) = diagnostics
            .iter()
            .rposition(|diagnostic| diagnostic.level == Level::Error)
        {
            let last = diagnostics.remove(last);
            errors.push(compile_error(last.range, &stable_text(&last)));
        }
    }
    for diagnostic in diagnostics {
        compiler_diagnostic(diagnostic).emit();
    }
    assemble(base, TokenStream::new(), errors, position)
}

fn assemble(
    base: TokenStream,
    warnings: TokenStream,
    errors: Vec<TokenStream>,
    position: Position,
) -> TokenStream {
    if errors.is_empty() && warnings.is_empty() {
        return base;
    }
    match position {
        Position::Unknown | Position::Items => {
            let mut output = base;
            output.extend(warnings);
            output.extend(errors);
            output
        }
        Position::Expression => {
            // `{ WARNINGS compile_error!{..}; ...; BASE }`, or the last error
            // ending the block when there is no base: an error's expansion
            // takes the type that its place needs.
            let count = errors.len();
            let mut block = warnings;
            for (index, error) in errors.into_iter().enumerate() {
                block.extend(error);
                if index + 1 < count || !base.is_empty() {
                    block.extend(Some(punct(';', Span::call_site())));
                }
            }
            block.extend(base);
            TokenTree::Group(Group::new(Delimiter::Brace, block)).into()
        }
    }
}

/// `compile_error!{"TEXT"}`, with `compile_error` and `!` at the first span
/// and the braces and literal at the last, so that rustc underlines the
/// range from one to the other.
fn compile_error(range: SpanRange, text: &str) -> TokenStream {
    let mut literal = Literal::string(text);
    literal.set_span(range.last);
    let mut braces = Group::new(Delimiter::Brace, TokenTree::Literal(literal).into());
    braces.set_span(range.last);
    let tokens = [
        TokenTree::Ident(Ident::new("compile_error", range.first)),
        punct('!', range.first),
        TokenTree::Group(braces),
    ];
    tokens.into_iter().collect()
}

/// The message, then its helps and notes in rustc's layout: a blank line,
/// then `  = help: TEXT` or `  = note: TEXT` each, continuation lines
/// aligned under the text.
pub(crate) fn stable_text(diagnostic: &Diagnostic) -> String {
    let mut text = diagnostic.message.clone();
    if diagnostic.children.is_empty() {
        return text;
    }
    text.push('\n');
    for child in &diagnostic.children {
        text.push_str(match child.kind {
            ChildKind::Help => "\n  = help: ",
            ChildKind::Note => "\n  = note: ",
        });
        text.push_str(&child.message.replace('\n', "\n          "));
    }
    text.push('\n');
    text
}

/// `#[deprecated(note = "TEXT")] macro_rules! warning { () => {} }
/// warning!();`: rustc warns `use of deprecated macro `warning`: TEXT` at
/// the use, which is at the first span. Defined anew for each warning, so
/// each use finds its own.
#[cfg(not(feature = "nightly"))]
fn deprecation_warning(diagnostic: &Diagnostic) -> TokenStream {
    let here = Span::call_site();
    let mut note = TokenStream::new();
    note.extend([
        TokenTree::Ident(Ident::new("note", here)),
        punct('=', here),
        TokenTree::Literal(Literal::string(&stable_text(diagnostic))),
    ]);
    let rule: TokenStream = [
        TokenTree::Group(Group::new(Delimiter::Parenthesis, TokenStream::new())),
        TokenTree::Punct(Punct::new('=', Spacing::Joint)),
        punct('>', here),
        TokenTree::Group(Group::new(Delimiter::Brace, TokenStream::new())),
    ]
    .into_iter()
    .collect();
    let first = diagnostic.range.first;
    let mut call = Group::new(Delimiter::Parenthesis, TokenStream::new());
    call.set_span(diagnostic.range.last);
    [
        punct('#', here),
        TokenTree::Group(Group::new(
            Delimiter::Bracket,
            [
                TokenTree::Ident(Ident::new("deprecated", here)),
                TokenTree::Group(Group::new(Delimiter::Parenthesis, note)),
            ]
            .into_iter()
            .collect(),
        )),
        TokenTree::Ident(Ident::new("macro_rules", here)),
        punct('!', here),
        TokenTree::Ident(Ident::new("warning", here)),
        TokenTree::Group(Group::new(Delimiter::Brace, rule)),
        TokenTree::Ident(Ident::new("warning", first)),
        punct('!', first),
        TokenTree::Group(call),
        punct(';', here),
    ]
    .into_iter()
    .collect()
}

/// `const _: () = { TOKENS };`: a scope for the warnings' macros, valid
/// among items and among statements.
#[cfg(not(feature = "nightly"))]
fn unnamed_const(tokens: TokenStream) -> TokenStream {
    let here = Span::call_site();
    [
        TokenTree::Ident(Ident::new("const", here)),
        TokenTree::Ident(Ident::new("_", here)),
        punct(':', here),
        TokenTree::Group(Group::new(Delimiter::Parenthesis, TokenStream::new())),
        punct('=', here),
        TokenTree::Group(Group::new(Delimiter::Brace, tokens)),
        punct(';', here),
    ]
    .into_iter()
    .collect()
}

fn punct(ch: char, span: Span) -> TokenTree {
    let mut punct = Punct::new(ch, Spacing::Alone);
    punct.set_span(span);
    TokenTree::Punct(punct)
}

#[cfg(feature = "nightly")]
fn compiler_diagnostic(diagnostic: Diagnostic) -> proc_macro::Diagnostic {
    let level = match diagnostic.level {
        Level::Error => proc_macro::Level::Error,
        Level::Warning => proc_macro::Level::Warning,
    };
    let mut compiler =
        proc_macro::Diagnostic::spanned(joined(diagnostic.range), level, diagnostic.message);
    for child in diagnostic.children {
        compiler = match (child.kind, child.range) {
            (ChildKind::Help, None) => compiler.help(child.message),
            (ChildKind::Note, None) => compiler.note(child.message),
            (ChildKind::Help, Some(range)) => compiler.span_help(joined(range), child.message),
            (ChildKind::Note, Some(range)) => compiler.span_note(joined(range), child.message),
        };
    }
    compiler
}

/// One span from the start of `first` to the end of `last`, or `first`
/// alone where the two cannot be joined (as across files).
#[cfg(feature = "nightly")]
fn joined(range: SpanRange) -> Span {
    range.first.join(range.last).unwrap_or(range.first)
}
