//! The output of a run that emitted diagnostics: `compile_error!`
//! invocations on stable Rust, the compiler's diagnostic API behind the
//! `nightly` feature. A function of the data the run recorded.
//!
//! Every name the output uses resolves whatever the consumer's crate
//! defines: paths start at `::core`, and every token carries the hygiene of
//! `Span::mixed_site()` at the location of the span it stands for. That
//! hygiene hides the consumer's own `macro_rules!` and gives `::core` the
//! edition of the macro's crate, so the path finds the `core` crate from a
//! consumer of any edition, `no_std` or `no_implicit_prelude`. All tokens of
//! one `compile_error!` share that hygiene: rustc joins the spans of an
//! invocation into one only when they share it, and the range underlines
//! from its first span to its last as before.

use crate::diagnostic::{ChildKind, Level, Record};
use crate::scope::Position;
use crate::span_range::SpanRange;
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

/// `base` with `diagnostics` reported in the output.
pub(crate) fn output(
    base: TokenStream,
    diagnostics: Vec<Record>,
    position: Position,
) -> TokenStream {
    let hygiene = if in_rust_analyzer() {
        Hygiene::AsGiven
    } else {
        Hygiene::MixedSite
    };
    #[cfg(feature = "nightly")]
    {
        if hygiene == Hygiene::MixedSite {
            return through_compiler(base, diagnostics, position);
        }
    }
    as_tokens(base, diagnostics, position, hygiene)
}

/// The errors among `diagnostics` as tokens, one `compile_error!` each, in
/// the form of an output of items: what `Error::to_compile_error` gives.
/// Never through the compiler's diagnostic API, since the caller places the
/// tokens itself.
pub(crate) fn compile_errors(diagnostics: Vec<Record>) -> TokenStream {
    let hygiene = if in_rust_analyzer() {
        Hygiene::AsGiven
    } else {
        Hygiene::MixedSite
    };
    as_tokens(TokenStream::new(), diagnostics, Position::Unknown, hygiene)
}

/// The hygiene that the output's tokens take.
#[derive(Clone, Copy, PartialEq, Eq)]
enum Hygiene {
    /// That of `Span::mixed_site()`, at the location of each span.
    MixedSite,
    /// The spans' own: rust-analyzer's server keeps no location in a span
    /// resolved at another, and it resolves names itself.
    AsGiven,
}

impl Hygiene {
    fn of(self, span: Span) -> Span {
        match self {
            Hygiene::MixedSite => span.resolved_at(Span::mixed_site()),
            Hygiene::AsGiven => span,
        }
    }
}

/// rust-analyzer's procedural macro server runs macros without the
/// compiler; it always runs with this variable set. It drops what goes
/// through the compiler's diagnostic API, and shows `compile_error!`s.
fn in_rust_analyzer() -> bool {
    // Read once a thread: the environment does not change under a running
    // compiler, and reading it takes the environment's lock and a scan.
    thread_local! {
        static IN_RUST_ANALYZER: bool =
            std::env::var_os("RUST_ANALYZER_INTERNALS_DO_NOT_USE").is_some();
    }
    IN_RUST_ANALYZER.with(|value| *value)
}

/// On stable Rust: `base` followed by one `compile_error!` per error, in
/// the form that `position` needs, and the warnings where they cannot
/// change what `base` means.
fn as_tokens(
    base: TokenStream,
    diagnostics: Vec<Record>,
    position: Position,
    hygiene: Hygiene,
) -> TokenStream {
    let mut errors = Vec::new();
    let mut warnings = Vec::new();
    for diagnostic in diagnostics {
        match diagnostic.level {
            Level::Error => errors.push(compile_error(
                diagnostic.range,
                &stable_text(&diagnostic),
                hygiene,
            )),
            Level::Warning => warnings.push(diagnostic),
        }
    }
    // A warning needs items of its own. Among items they are more items;
    // in an expression only a block holds them, and a block is a value
    // where the expression may have been a place, so they go there only
    // when errors fail the build anyway.
    let warnings_fit = warnings_shown(position, !errors.is_empty());
    let mut warning_items = TokenStream::new();
    if warnings_fit {
        for warning in &warnings {
            warning_items.extend(deprecation_warning(warning));
        }
    }
    if errors.is_empty() && warning_items.is_empty() {
        return base;
    }
    match position {
        Position::Unknown | Position::Items => {
            let mut output = base;
            output.extend(warning_items);
            // One stream from all the trees: each conversion is a call
            // across the compiler's bridge.
            output.extend(errors.into_iter().flatten());
            output
        }
        Position::Expression => expression_block(base, warning_items, errors),
        Position::Type => type_with_errors(base, errors),
        Position::Pattern => pattern_with_errors(errors),
    }
}

/// Whether warnings show on stable Rust in an output at `position`.
pub(crate) fn warnings_shown(position: Position, with_errors: bool) -> bool {
    match position {
        Position::Items => true,
        Position::Expression => with_errors,
        Position::Unknown | Position::Type | Position::Pattern => false,
    }
}

/// `{ WARNINGS compile_error!{..}; ...; BASE }`, or the last error ending
/// the block when there is no base: an error's expansion takes the type
/// that its place needs.
fn expression_block(
    base: TokenStream,
    warning_items: TokenStream,
    errors: Vec<ErrorTrees>,
) -> TokenStream {
    let count = errors.len();
    let mut trees = Vec::with_capacity(count * 9);
    for (index, error) in errors.into_iter().enumerate() {
        trees.extend(error);
        if index + 1 < count || !base.is_empty() {
            trees.push(punct(';', here()));
        }
    }
    let mut block = warning_items;
    block.extend(trees);
    block.extend(base);
    TokenTree::Group(group(Delimiter::Brace, block, here())).into()
}

/// A type that shows every error. With a base, `<[BASE; { ERRORS 0 }] as
/// ::core::iter::IntoIterator>::Item`, which is `BASE` itself; without,
/// the errors alone, several of them as the arguments of one invocation
/// (see `one_invocation`).
fn type_with_errors(base: TokenStream, errors: Vec<ErrorTrees>) -> TokenStream {
    if base.is_empty() {
        return one_invocation(errors);
    }
    let mut length = TokenStream::new();
    for error in errors {
        length.extend(error);
        length.extend(Some(punct(';', here())));
    }
    length.extend(Some(TokenTree::Literal(spanned_literal(
        Literal::usize_unsuffixed(0),
    ))));
    let mut array = base;
    array.extend([
        punct(';', here()),
        TokenTree::Group(group(Delimiter::Brace, length, here())),
    ]);
    let mut output = TokenStream::new();
    output.extend([
        punct('<', here()),
        TokenTree::Group(group(Delimiter::Bracket, array, here())),
        ident("as", here()),
    ]);
    output.extend(core_path(&["iter", "IntoIterator"], here()));
    output.extend([
        punct('>', here()),
        joint(':', here()),
        punct(':', here()),
        ident("Item", here()),
    ]);
    output
}

/// A pattern that shows every error. No pattern can hold another one and
/// the errors both, so a fallback's bindings are lost here.
fn pattern_with_errors(errors: Vec<ErrorTrees>) -> TokenStream {
    one_invocation(errors)
}

/// One `compile_error!` alone, or several as the one invocation
/// `::core::compile_error!(::core::concat!(E1, E2, ..))`: rustc expands the
/// arguments of `concat!` in order, reporting each error, and the outer
/// invocation adds nothing once they failed. A type or a pattern has room
/// for one macro call only.
fn one_invocation(mut errors: Vec<ErrorTrees>) -> TokenStream {
    if errors.len() == 1 {
        return errors.remove(0).into_iter().collect();
    }
    let mut arguments = TokenStream::new();
    for (index, error) in errors.into_iter().enumerate() {
        if index > 0 {
            arguments.extend(Some(punct(',', here())));
        }
        arguments.extend(error);
    }
    let mut concat = core_path(&["concat"], here());
    concat.extend([
        punct('!', here()),
        TokenTree::Group(group(Delimiter::Parenthesis, arguments, here())),
    ]);
    let mut output = core_path(&["compile_error"], here());
    output.extend([
        punct('!', here()),
        TokenTree::Group(group(Delimiter::Parenthesis, concat, here())),
    ]);
    output
}

/// `::core::compile_error!{"TEXT"}`, with the path and `!` at the first
/// span and the braces and literal at the last, so that rustc underlines
/// the range from one to the other.
fn compile_error(range: SpanRange, text: &str, hygiene: Hygiene) -> ErrorTrees {
    let first = hygiene.of(range.first.compiler());
    let last = hygiene.of(range.last.compiler());
    let mut literal = Literal::string(text);
    literal.set_span(last);
    [
        joint(':', first),
        punct(':', first),
        ident("core", first),
        joint(':', first),
        punct(':', first),
        ident("compile_error", first),
        punct('!', first),
        TokenTree::Group(group(
            Delimiter::Brace,
            TokenTree::Literal(literal).into(),
            last,
        )),
    ]
}

/// The trees of one `::core::compile_error!{"TEXT"}`, kept apart from a
/// stream until the output is put together.
type ErrorTrees = [TokenTree; 8];

/// The message, then its helps and notes in rustc's layout: a blank line,
/// then `  = help: TEXT` or `  = note: TEXT` each, continuation lines
/// aligned under the text.
pub(crate) fn stable_text(diagnostic: &Record) -> String {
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

/// `const _: () = { #[deprecated(note = "TEXT")] macro_rules! warning { ()
/// => {} } warning!(); };`: rustc warns ``use of deprecated macro
/// `warning`: TEXT`` at the use, which is at the first span.
///
/// The use keeps the first span as it is: rustc shows no lint at a span
/// that a derive or an attribute made. The definition's name takes that
/// span too, so that the use finds it whatever its hygiene (a span made at
/// `Span::def_site()` sees only names made there), and before any
/// `warning!` of the consumer's, as the innermost definition. Each warning
/// has a block of its own: rustc takes time quadratic in the number of
/// macros defined in one block.
fn deprecation_warning(diagnostic: &Record) -> TokenStream {
    let mut note = TokenStream::new();
    note.extend([
        ident("note", here()),
        punct('=', here()),
        TokenTree::Literal(spanned_literal(Literal::string(&stable_text(diagnostic)))),
    ]);
    let rule: TokenStream = [
        TokenTree::Group(group(Delimiter::Parenthesis, TokenStream::new(), here())),
        joint('=', here()),
        punct('>', here()),
        TokenTree::Group(group(Delimiter::Brace, TokenStream::new(), here())),
    ]
    .into_iter()
    .collect();
    let first = diagnostic.range.first.compiler();
    let attribute: TokenStream = [
        ident("deprecated", here()),
        TokenTree::Group(group(Delimiter::Parenthesis, note, here())),
    ]
    .into_iter()
    .collect();
    let block: TokenStream = [
        punct('#', here()),
        TokenTree::Group(group(Delimiter::Bracket, attribute, here())),
        ident("macro_rules", here()),
        punct('!', here()),
        ident("warning", first),
        TokenTree::Group(group(Delimiter::Brace, rule, here())),
        ident("warning", first),
        punct('!', first),
        TokenTree::Group(group(
            Delimiter::Parenthesis,
            TokenStream::new(),
            diagnostic.range.last.compiler(),
        )),
        punct(';', here()),
    ]
    .into_iter()
    .collect();
    [
        ident("const", here()),
        ident("_", here()),
        punct(':', here()),
        TokenTree::Group(group(Delimiter::Parenthesis, TokenStream::new(), here())),
        punct('=', here()),
        TokenTree::Group(group(Delimiter::Brace, block, here())),
        punct(';', here()),
    ]
    .into_iter()
    .collect()
}

/// `::core::NAME::...` at `span`.
fn core_path(names: &[&str], span: Span) -> TokenStream {
    let mut path = TokenStream::new();
    for name in std::iter::once(&"core").chain(names) {
        path.extend([joint(':', span), punct(':', span), ident(name, span)]);
    }
    path
}

/// Where the tokens go that stand for no token of the user's.
fn here() -> Span {
    Span::mixed_site()
}

fn ident(name: &str, span: Span) -> TokenTree {
    TokenTree::Ident(Ident::new(name, span))
}

fn punct(ch: char, span: Span) -> TokenTree {
    let mut punct = Punct::new(ch, Spacing::Alone);
    punct.set_span(span);
    TokenTree::Punct(punct)
}

fn joint(ch: char, span: Span) -> TokenTree {
    let mut punct = Punct::new(ch, Spacing::Joint);
    punct.set_span(span);
    TokenTree::Punct(punct)
}

fn group(delimiter: Delimiter, tokens: TokenStream, span: Span) -> Group {
    let mut group = Group::new(delimiter, tokens);
    group.set_span(span);
    group
}

fn spanned_literal(mut literal: Literal) -> Literal {
    literal.set_span(here());
    literal
}

/// Through the compiler's diagnostic API, except that an expression, type
/// or pattern with nothing else to stand for it ends in the last error's
/// `compile_error!`.
#[cfg(feature = "nightly")]
fn through_compiler(
    base: TokenStream,
    mut diagnostics: Vec<Record>,
    position: Position,
) -> TokenStream {
    let mut output = base;
    let needs_a_stand_in = match position {
        Position::Expression | Position::Type | Position::Pattern => output.is_empty(),
        Position::Unknown | Position::Items => false,
    };
    if needs_a_stand_in {
        if let Some(last) = diagnostics
            .iter()
            .rposition(|diagnostic| diagnostic.level == Level::Error)
        {
            let last = diagnostics.remove(last);
            output = compile_error(last.range, &stable_text(&last), Hygiene::MixedSite)
                .into_iter()
                .collect();
        }
    }
    for diagnostic in diagnostics {
        compiler_diagnostic(diagnostic).emit();
    }
    output
}

#[cfg(feature = "nightly")]
fn compiler_diagnostic(diagnostic: Record) -> proc_macro::Diagnostic {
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
    let (first, last) = (range.first.compiler(), range.last.compiler());
    first.join(last).unwrap_or(first)
}
