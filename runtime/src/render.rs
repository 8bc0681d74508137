//! The output of a run that emitted diagnostics: `compile_error!`
//! invocations on stable Rust, the compiler's diagnostic API behind the
//! `nightly` feature. A function of the data the run recorded.
//!
//! Every name the output uses resolves whatever the consumer's crate
//! defines, in one of two ways:
//!
//! - Where items go, the output names `core` through an `extern crate core
//!   as ravelin2_core;` of its own, inside a block (`const _: () = { .. };`
//!   among items, an array length in a type); an expression's block holds
//!   `extern crate core;` and names `core` itself, which an eager macro's
//!   argument (where the block's items are not defined) finds too.
//!   `extern crate` finds the `core` crate from any edition, `no_std` or
//!   `no_implicit_prelude`, whatever `core` or `compile_error!` the consumer
//!   defines, so every token keeps the span it was given: the error is the
//!   consumer's own, and rustc adds no note that it originates in a macro.
//! - Where no block fits (a pattern, or a position not declared), the path
//!   is `::core::compile_error`, every token at the hygiene of
//!   `Span::mixed_site()` at the location of the span it stands for. That
//!   hygiene gives `::core` the edition of the macro's crate, so the path
//!   finds the `core` crate from any consumer; rustc then notes that the
//!   error originates in the macro. All tokens of one `compile_error!`
//!   share that hygiene: rustc joins the spans of an invocation into one
//!   only when they share it.

use crate::output_position::Position;
use crate::record::{Child, ChildKind, Level, Record};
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
    as_tokens(
        base,
        with_dropped_warnings_failing(diagnostics, position),
        position,
        hygiene,
    )
}

/// The errors among `diagnostics` as tokens, in the form of an output in
/// `position` with no base: what `Error::to_compile_error` gives. Never
/// through the compiler's diagnostic API, since the caller places the
/// tokens itself.
pub(crate) fn compile_errors(diagnostics: Vec<Record>, position: Position) -> TokenStream {
    let hygiene = if in_rust_analyzer() {
        Hygiene::AsGiven
    } else {
        Hygiene::MixedSite
    };
    as_tokens(TokenStream::new(), diagnostics, position, hygiene)
}

/// Why a warning of a run in `position`, which emitted errors or not, is
/// dropped from the stable output; `None` where it shows. Everything shows
/// through the compiler's diagnostic API.
///
/// A warning needs items of its own. Among items they are more items; in
/// an expression only a block holds them, and a block is a value where the
/// expression may have been a place, so they go there only when errors
/// fail the build anyway. A position that the run did not declare itself
/// may be any: no item fits everywhere.
pub(crate) fn warning_dropped(position: Position, with_errors: bool) -> Option<&'static str> {
    match position {
        Position::Items => None,
        Position::Expression if with_errors => None,
        Position::Expression => Some("in an expression without errors"),
        Position::Type => Some("in a type"),
        Position::Pattern => Some("in a pattern"),
        Position::Unknown | Position::UnknownNode => Some("where the macro declared no position"),
    }
}

/// The variable that turns each warning the stable output cannot show into
/// an error at its place, so that the macro's author sees what their users
/// will not.
const DROPPED_WARNINGS_VARIABLE: &str = "RAVELIN2_DROPPED_WARNINGS";

/// `diagnostics` as the stable output reports them: with
/// `RAVELIN2_DROPPED_WARNINGS` set, each warning that `position` drops is an
/// error. `test::expand` shows the stable family's through it too.
pub(crate) fn with_dropped_warnings_failing(
    diagnostics: Vec<Record>,
    position: Position,
) -> Vec<Record> {
    if dropped_warnings_fail() {
        with_dropped_warnings_as_errors(diagnostics, position)
    } else {
        diagnostics
    }
}

/// Read once a thread, as the environment does not change under a running
/// compiler.
fn dropped_warnings_fail() -> bool {
    thread_local! {
        static FAIL: bool = std::env::var_os(DROPPED_WARNINGS_VARIABLE).is_some();
    }
    FAIL.with(|value| *value)
}

/// `diagnostics`, each warning that would be dropped in `position` made an
/// error with a note that says why.
fn with_dropped_warnings_as_errors(
    mut diagnostics: Vec<Record>,
    position: Position,
) -> Vec<Record> {
    let with_errors = diagnostics
        .iter()
        .any(|diagnostic| diagnostic.level == Level::Error);
    let why = match warning_dropped(position, with_errors) {
        None => return diagnostics,
        Some(why) => why,
    };
    for diagnostic in &mut diagnostics {
        if diagnostic.level == Level::Warning {
            diagnostic.level = Level::Error;
            diagnostic.children.push(Child {
                kind: ChildKind::Note,
                at: None,
                message: format!(
                    "a warning, which stable Rust cannot show {why}: without \
                     {DROPPED_WARNINGS_VARIABLE} it is dropped"
                ),
            });
        }
    }
    diagnostics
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

/// On stable Rust: `base` and one `compile_error!` per error, in the form
/// that `position` needs, and the warnings where they cannot change what
/// `base` means.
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
            Level::Error => errors.push(diagnostic),
            Level::Warning => warnings.push(diagnostic),
        }
    }
    let mut warning_items = TokenStream::new();
    if warning_dropped(position, !errors.is_empty()).is_none() && !warnings.is_empty() {
        let call_site = CallSite::new(&base, &errors, &warnings);
        for warning in &warnings {
            warning_items.extend(deprecation_warning(warning, &call_site));
        }
    }
    if errors.is_empty() {
        let mut output = base;
        output.extend(warning_items);
        return output;
    }
    match position {
        Position::Items => {
            let mut output = base;
            output.extend(warning_items);
            output.extend(errors_as_item(&errors));
            output
        }
        Position::Expression => expression_block(base, warning_items, &errors),
        Position::Type => type_with_errors(base, &errors),
        Position::Pattern => pattern_with_errors(&errors, hygiene),
        Position::Unknown => {
            let mut output = one_invocation(&errors, hygiene);
            output.extend(base);
            output
        }
        Position::UnknownNode => one_invocation(&errors, hygiene),
    }
}

/// `const _: () = { extern crate core as ravelin2_core;
/// ravelin2_core::compile_error!{..}; .. };`: a module's item and a
/// statement, and no other position's.
fn errors_as_item(errors: &[Record]) -> TokenStream {
    let mut block = core_alias(errors);
    for error in errors {
        block.extend(aliased_compile_error(error));
        block.extend(Some(punct(';', here())));
    }
    unnamed_const(block)
}

/// `const _: () = { BLOCK };`: an item whose block holds items and
/// statements of its own, valid wherever a module's items go.
fn unnamed_const(block: TokenStream) -> TokenStream {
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

/// `{ extern crate core; WARNINGS core::compile_error!{..}; ... }`, the
/// last error ending the block, whose type is then whatever its place
/// needs; with a base, the errors go in a block of their own before it,
/// `{ { extern crate core; ..; core::compile_error!{..}; } BASE }`, so
/// that the base sees no `core` of the output's.
///
/// The path's first name is `core` at the error's own span, not an alias:
/// rustc expands the argument of an eager macro (`concat!`, `format!`,
/// `include_str!`) without defining the items of its expansion, so there
/// the block's `extern crate` is not seen, and `core` resolves where the
/// call is written, in the consumer's extern prelude. Elsewhere the block's
/// `extern crate core;` shadows any `core` the consumer defines.
fn expression_block(
    base: TokenStream,
    warning_items: TokenStream,
    errors: &[Record],
) -> TokenStream {
    let mut block = extern_core(errors);
    block.extend(warning_items);
    for (index, error) in errors.iter().enumerate() {
        block.extend(core_compile_error(error));
        if index + 1 < errors.len() || !base.is_empty() {
            block.extend(Some(punct(';', here())));
        }
    }
    if !base.is_empty() {
        let mut outer: TokenStream =
            TokenTree::Group(group(Delimiter::Brace, block, here())).into();
        outer.extend(base);
        block = outer;
    }
    TokenTree::Group(group(Delimiter::Brace, block, here())).into()
}

/// A type that shows every error: `<[BASE; { extern crate core as
/// ravelin2_core; ravelin2_core::compile_error!{..}; ..; 0 }] as
/// ::core::iter::IntoIterator>::Item`, which is `BASE` itself, or `()`
/// without a base. rustc reports nothing more about a type whose length
/// failed.
fn type_with_errors(base: TokenStream, errors: &[Record]) -> TokenStream {
    let mut length = core_alias(errors);
    for error in errors {
        length.extend(aliased_compile_error(error));
        length.extend(Some(punct(';', here())));
    }
    length.extend(Some(TokenTree::Literal(spanned_literal(
        Literal::usize_unsuffixed(0),
    ))));
    let mut array = if base.is_empty() {
        TokenTree::Group(group(Delimiter::Parenthesis, TokenStream::new(), here())).into()
    } else {
        base
    };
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
/// the errors both, so a fallback's bindings are lost here; nor a block, so
/// the errors name `::core` at the macro's hygiene.
fn pattern_with_errors(errors: &[Record], hygiene: Hygiene) -> TokenStream {
    one_invocation(errors, hygiene)
}

/// One `::core::compile_error!{..}` alone, or several as the one invocation
/// `::core::compile_error!{::core::concat!(E1, E2, ..)}`: rustc expands the
/// arguments of `concat!` in order, reporting each error, and the outer
/// invocation adds nothing once they failed. A macro call in braces is
/// valid in every position: among items, as a statement, an expression, a
/// type and a pattern.
fn one_invocation(errors: &[Record], hygiene: Hygiene) -> TokenStream {
    if let [error] = errors {
        return compile_error(error.range, &stable_text(error), hygiene)
            .into_iter()
            .collect();
    }
    let mut arguments = TokenStream::new();
    for (index, error) in errors.iter().enumerate() {
        if index > 0 {
            arguments.extend(Some(punct(',', here())));
        }
        arguments.extend(compile_error(error.range, &stable_text(error), hygiene));
    }
    let mut concat = core_path(&["concat"], here());
    concat.extend([
        punct('!', here()),
        TokenTree::Group(group(Delimiter::Parenthesis, arguments, here())),
    ]);
    let mut output = core_path(&["compile_error"], here());
    output.extend([
        punct('!', here()),
        TokenTree::Group(group(Delimiter::Brace, concat, here())),
    ]);
    output
}

/// The name under which the output's blocks see the `core` crate.
const CORE_ALIAS: &str = "ravelin2_core";

/// `extern crate core as ravelin2_core;` at the first error's first span.
fn core_alias(errors: &[Record]) -> TokenStream {
    extern_crate_core(errors, Some(CORE_ALIAS))
}

/// `extern crate core;` at the first error's first span, which the path
/// of each error in the block names.
fn extern_core(errors: &[Record]) -> TokenStream {
    extern_crate_core(errors, None)
}

/// `extern crate core;`, or `extern crate core as ALIAS;`, at the first
/// error's first span.
fn extern_crate_core(errors: &[Record], alias: Option<&str>) -> TokenStream {
    let span = errors
        .first()
        .map_or_else(here, |error| error.range.first.compiler());
    let mut item: TokenStream = [
        ident("extern", span),
        ident("crate", span),
        ident("core", span),
    ]
    .into_iter()
    .collect();
    if let Some(alias) = alias {
        item.extend([ident("as", span), ident(alias, span)]);
    }
    item.extend(Some(punct(';', span)));
    item
}

/// `core::compile_error!{"TEXT"}`, the path and `!` at the first span as
/// given and the braces and literal at the last, so that rustc underlines
/// the range from one to the other.
fn core_compile_error(error: &Record) -> [TokenTree; 6] {
    let mut trees = aliased_compile_error(error);
    trees[0] = ident("core", error.range.first.compiler());
    trees
}

/// `ravelin2_core::compile_error!{"TEXT"}`, the path and `!` at the first
/// span as given and the braces and literal at the last, so that rustc
/// underlines the range from one to the other.
fn aliased_compile_error(error: &Record) -> [TokenTree; 6] {
    let first = error.range.first.compiler();
    let last = error.range.last.compiler();
    let mut literal = Literal::string(&stable_text(error));
    literal.set_span(last);
    [
        ident(CORE_ALIAS, first),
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
/// aligned under the text, and nothing after the last.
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
    // No newline at the end: rustc 1.63 drops one there and later ones
    // print it as a blank line before `-->`.
    text
}

/// `const _: () = { #[deprecated(note = "TEXT")] macro_rules! warning { ()
/// => {} } warning!(); };`: rustc warns ``use of deprecated macro
/// `warning`: TEXT`` at the use, which is at the first span.
///
/// The use keeps the first span as it is: rustc shows no lint at a span
/// that a derive made. The definition's name takes that
/// span too, so that the use finds it whatever its hygiene (a span made at
/// `Span::def_site()` sees only names made there), and before any
/// `warning!` of the consumer's, as the innermost definition. Each warning
/// has a block of its own: rustc takes time quadratic in the number of
/// macros defined in one block.
fn deprecation_warning(diagnostic: &Record, call_site: &CallSite) -> TokenStream {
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
    let first = call_site.linted(diagnostic.range.first.compiler());
    let last = call_site.linted(diagnostic.range.last.compiler());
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
        TokenTree::Group(group(Delimiter::Parenthesis, TokenStream::new(), last)),
        punct(';', here()),
    ]
    .into_iter()
    .collect();
    unnamed_const(block)
}

/// The macro's call site, and where a warning there goes so that rustc
/// shows it. rustc lints no span that a derive made, and the call site of a
/// derive is one; the call site's location with the hygiene of a token of
/// the consumer's is linted, and underlines the derive's path all the same.
/// Such a token is one that the run holds: a place of its diagnostics, or a
/// tree of its output (as a derive's `impl NAME`).
struct CallSite {
    /// How the compiler shows the call site: its hygiene and location.
    shown: String,
    /// The call site at the hygiene of a token of the consumer's, if the
    /// run holds one.
    linted: Option<Span>,
}

impl CallSite {
    fn new(base: &TokenStream, errors: &[Record], warnings: &[Record]) -> CallSite {
        let call_site = Span::call_site();
        let shown = format!("{call_site:?}");
        let mixed_site = format!("{:?}", here());
        let macro_hygiene = [hygiene_of(&shown), hygiene_of(&mixed_site)];
        let places = hosts(errors.iter().chain(warnings)).map(crate::span_range::Place::compiler);
        let trees = base.clone().into_iter().map(|tree| tree.span());
        let linted = places
            .chain(trees)
            .find(|span| {
                let debug = format!("{span:?}");
                let hygiene = hygiene_of(&debug);
                hygiene.is_some() && !macro_hygiene.contains(&hygiene)
            })
            .map(|consumer| call_site.resolved_at(consumer));
        CallSite { shown, linted }
    }

    /// `span`, or the call site that rustc lints where `span` is the call
    /// site and the run holds a token of the consumer's.
    fn linted(&self, span: Span) -> Span {
        match self.linted {
            Some(linted) if format!("{span:?}") == self.shown => linted,
            _ => span,
        }
    }
}

/// The ends of a run's diagnostics, where a warning at a derive's call site
/// looks for a token of the consumer's before it looks at the output's
/// trees: here and in `test::expand`, which says such a warning is dropped
/// where neither holds one.
pub(crate) fn hosts<'a>(
    diagnostics: impl Iterator<Item = &'a Record> + 'a,
) -> impl Iterator<Item = crate::span_range::Place> + 'a {
    diagnostics.flat_map(|record| [record.range.first, record.range.last])
}

/// The hygiene in the compiler's `Debug` of a span, `#3 bytes(10..14)`: the
/// one thing a macro can read of it on stable Rust. `None` in another form,
/// as another server's, where a warning keeps the span it was given.
fn hygiene_of(debug: &str) -> Option<&str> {
    let (hygiene, location) = debug.split_once(' ')?;
    let is_hygiene = hygiene.len() > 1
        && hygiene.starts_with('#')
        && hygiene[1..].bytes().all(|byte| byte.is_ascii_digit());
    (is_hygiene && location.starts_with("bytes(")).then_some(hygiene)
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

/// Through the compiler's diagnostic API, except that an output with
/// nothing else to stand for it ends in the last error, in the stable form
/// of its position: an expression, a type or a pattern cannot be empty, nor
/// can an output whose position is not declared, which may be one.
#[cfg(feature = "nightly")]
fn through_compiler(
    base: TokenStream,
    mut diagnostics: Vec<Record>,
    position: Position,
) -> TokenStream {
    let mut output = base;
    let needs_a_stand_in = match position {
        Position::Items => false,
        Position::Expression
        | Position::Type
        | Position::Pattern
        | Position::Unknown
        | Position::UnknownNode => output.is_empty(),
    };
    if needs_a_stand_in {
        if let Some(last) = diagnostics
            .iter()
            .rposition(|diagnostic| diagnostic.level == Level::Error)
        {
            let last = [diagnostics.remove(last)];
            output = match position {
                Position::Expression => {
                    expression_block(TokenStream::new(), TokenStream::new(), &last)
                }
                Position::Type => type_with_errors(TokenStream::new(), &last),
                Position::Items | Position::Pattern | Position::Unknown | Position::UnknownNode => {
                    one_invocation(&last, Hygiene::MixedSite)
                }
            };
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
        compiler = match (child.kind, child.at) {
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
