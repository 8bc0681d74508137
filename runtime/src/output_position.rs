//! Where a macro's output goes: as the macro declares it, and as a run
//! knows it.

/// Where the macro's output goes, declared with
/// [`set_output_position`](crate::set_output_position) so that every error
/// shows there. Undeclared, an output that starts as only a module's item
/// can (`struct`, `impl .. for`, `use`, ...) is rendered as items; any
/// other has its errors as one `::core::compile_error!{..}` valid in every
/// position, before the output, and its warnings dropped on stable Rust.
///
/// ```no_run
/// use ravelin2::OutputPosition;
///
/// ravelin2::set_output_position(OutputPosition::Expression);
/// ```
///
/// # Warnings on stable Rust
///
/// There is no stable way to report a warning. A warning is shown as a
/// deprecation warning, ``use of deprecated macro `warning`: MESSAGE``, at
/// the first span of its range, made of a few items added to the output;
/// so it shows only where items fit and change nothing:
///
/// | the output's position | warnings on stable Rust |
/// |---|---|
/// | [`Items`](Self::Items) | shown |
/// | [`Expression`](Self::Expression) | shown only when there are errors too: the block that holds them makes a value of what may have been a place (`my_macro!(v)[0] = 1`), so without errors they are dropped |
/// | not declared, the output (or the fallback) starting as only a module's item can | shown: the output is rendered as items (see above) |
/// | [`Type`](Self::Type), [`Pattern`](Self::Pattern), not declared otherwise (whatever a helper declared) | dropped |
///
/// To learn which warnings a macro loses, build a crate that uses it with
/// the variable `RAVELIN2_DROPPED_WARNINGS` set (to anything): each warning
/// that the stable output cannot show becomes an error at its place, with a
/// note that says why. Without the variable, nothing changes, so users'
/// builds never fail for it. cargo does not rebuild a crate when the
/// variable changes: touch its source, or `cargo clean -p` it.
///
/// Being a lint, such a warning follows the consumer's lint levels: `-D
/// warnings`, `#![deny(warnings)]` and `#![deny(deprecated)]` make it an
/// error and fail the build; `#![allow(deprecated)]` hides it. rustc shows
/// no lint at a span that a derive made, and the call site of a derive,
/// [`SpanRange::call_site`](crate::SpanRange::call_site), is one: a warning
/// there is placed at the call site with the hygiene of a token of the
/// consumer's that the run holds (a place of one of its diagnostics, or a
/// tree of its output, such as the type's name in `impl NAME`), and shows
/// under the derive's path. Where
/// the run holds none, as when the output is parsed from text, rustc drops
/// it (see [What no output can guard
/// against](crate#what-no-output-can-guard-against)). At the call site of an
/// attribute or a function-like macro a warning shows.
///
/// With the `nightly` feature a warning is the compiler's own, shown in
/// every position, and no lint (see [the crate's
/// limits](crate#what-no-output-can-guard-against)).
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
#[non_exhaustive]
pub enum OutputPosition {
    /// Items or statements: true of every derive macro, of an attribute
    /// macro on an item of a module or a block, and of a function-like
    /// macro that is called where items go.
    ///
    /// On stable Rust each error is then `const _: () = { extern crate core
    /// as ravelin2_core; ravelin2_core::compile_error!{..}; };` after the
    /// output, which reads as syn's errors do, and warnings are shown, as
    /// items added to the output (see
    /// [`Diagnostic::warning`](crate::Diagnostic::warning)). Do not declare
    /// it for an attribute in an `impl`, trait or `extern` block, whose
    /// output is not a module's item: there `const _` fails ("`const` items
    /// in this context need a name", "extern items cannot be `const`"), and
    /// an undeclared output shows the errors. rustc shows no warning at a
    /// span that a derive made: one at a derive's call site shows only when
    /// the run holds a token of the consumer's (a diagnostic's place, or a
    /// tree of the output such as the type's name), whose hygiene it takes.
    Items,
    /// One expression, such as the value of `let x: u8 = my_macro!(...);`.
    ///
    /// A failed output is one block, `{ { extern crate core;
    /// core::compile_error!{"first"}; core::compile_error!{"second"}; }
    /// FALLBACK }`, where several
    /// invocations one after another do not parse, and where each error
    /// reads as syn's do. Without a fallback the last error
    /// ends the block, and the block takes whatever type its place needs, so
    /// the user sees the errors and nothing else. The fallback, or what the
    /// macro returned, must itself be an expression.
    ///
    /// On stable Rust the block also holds the warnings, when there are
    /// errors. Without errors the output stays as it is and the warnings
    /// are dropped: a block would make a value of an expression that may be
    /// a place (`my_macro!(v)[0] = 1`).
    Expression,
    /// One type, such as the `T` of `type T = my_macro!(...);`.
    ///
    /// A failed output is `<[FALLBACK; { extern crate core as
    /// ravelin2_core; ravelin2_core::compile_error!{..}; ..; 0 }] as
    /// ::core::iter::IntoIterator>::Item`, which is the fallback's (or what
    /// the macro returned) type itself, so later code sees no other error
    /// (the fallback must be a sized type); without one, `()` stands for
    /// it, and rustc reports nothing more about a type whose length failed.
    /// Warnings have no stable form in a type: on stable Rust they are
    /// dropped, since a form that holds them would change an impl header's
    /// meaning.
    Type,
    /// One pattern, such as the arm of `match value { my_macro!(...) => .. }`.
    ///
    /// A failed output is the errors alone, several of them as one
    /// invocation. No pattern holds both another pattern and the errors, so
    /// the fallback, and what the macro returned, are not part of it: names
    /// it would bind are unknown to the arm. Nor does a pattern hold a
    /// block, so the errors name `::core` at the macro's hygiene, and rustc
    /// notes that they originate in the macro. Warnings have no stable form
    /// in a pattern: on stable Rust they are dropped.
    Pattern,
}

/// Where the macro's output goes, as far as the macro declared it.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub(crate) enum Position {
    /// Not declared: any position. Errors take a form valid in each, and
    /// warnings have no stable form.
    Unknown,
    /// Not declared by the macro, but a helper it called declared an
    /// expression, a type or a pattern: any position, and what the macro
    /// returned is likely one node, which the errors then stand for.
    UnknownNode,
    /// Items or statements.
    Items,
    /// One expression.
    Expression,
    /// One type.
    Type,
    /// One pattern.
    Pattern,
}

impl From<OutputPosition> for Position {
    fn from(position: OutputPosition) -> Position {
        match position {
            OutputPosition::Items => Position::Items,
            OutputPosition::Expression => Position::Expression,
            OutputPosition::Type => Position::Type,
            OutputPosition::Pattern => Position::Pattern,
        }
    }
}

/// One token at the start of an output, as far as telling whether only an
/// item can start so needs.
pub(crate) enum Lead {
    Word(String),
    /// A punctuation character, and whether another joins it.
    Punct(char, bool),
    /// A group in brackets, as an attribute's.
    Brackets,
    /// A group in braces, as a body's.
    Braces,
    /// A group in parentheses, as a visibility's.
    Parentheses,
    Other,
}

impl Position {
    /// The position of a run that declared none, given the output it
    /// renders: items when that output, past its outer attributes, starts as
    /// only an item can (as a derive's output or an attribute's item does).
    /// An ambiguous start, or an empty output, leaves it undeclared.
    pub(crate) fn given_output(self, leads: impl Iterator<Item = Lead>) -> Position {
        match self {
            Position::Unknown | Position::UnknownNode => {
                if only_an_item(leads) {
                    Position::Items
                } else {
                    self
                }
            }
            position => position,
        }
    }
}

/// Whether the tokens start as only a module's item can, past a
/// visibility: `struct`, `enum`, `union NAME`, `trait`, `mod`, `use`,
/// `extern crate`, `macro_rules!`, `const _:`, `unsafe impl`, `unsafe
/// trait`, and `impl` followed by `<` or by a path and then `for` or a
/// body. Not what an `impl`, trait or `extern` block holds too, where a
/// `const _` is no item (`fn NAME`, `const NAME:`, `type`, `static`, `async
/// fn`, `unsafe fn`), nor `fn(` (a type), `impl Trait` (a type), `const {`
/// or `unsafe {` (blocks).
fn only_an_item(mut leads: impl Iterator<Item = Lead>) -> bool {
    let mut next = leads.next();
    while let Some(Lead::Punct('#', _)) = next {
        match leads.next() {
            Some(Lead::Brackets) => next = leads.next(),
            _ => return false,
        }
    }
    if is_word(next.as_ref(), "pub") {
        next = leads.next();
        if let Some(Lead::Parentheses) = next {
            next = leads.next();
        }
    }
    let word = match next {
        Some(Lead::Word(word)) => word,
        _ => return false,
    };
    match word.as_str() {
        "struct" | "enum" | "trait" | "mod" | "use" => true,
        "union" => matches!(leads.next(), Some(Lead::Word(_))),
        "const" => {
            is_word(leads.next().as_ref(), "_") && matches!(leads.next(), Some(Lead::Punct(':', _)))
        }
        "extern" => is_word(leads.next().as_ref(), "crate"),
        "macro_rules" => matches!(leads.next(), Some(Lead::Punct('!', _))),
        "unsafe" => {
            matches!(leads.next(), Some(Lead::Word(word)) if word == "impl" || word == "trait")
        }
        "impl" => impl_for(leads),
        _ => false,
    }
}

fn is_word(lead: Option<&Lead>, expected: &str) -> bool {
    matches!(lead, Some(Lead::Word(word)) if word == expected)
}

/// After `impl`: `<`, or a path and then `for` outside its angle brackets
/// or a body in braces; `impl Trait` alone, or `impl for<'a> ..`, is a
/// type.
fn impl_for(mut leads: impl Iterator<Item = Lead>) -> bool {
    match leads.next() {
        Some(Lead::Punct('<', _)) => return true,
        Some(Lead::Word(word)) if word != "for" => {}
        Some(Lead::Punct(':', _)) => {}
        _ => return false,
    }
    let mut depth = 0usize;
    let mut after_joint_minus = false;
    for lead in leads {
        let arrow = after_joint_minus;
        after_joint_minus = false;
        match lead {
            Lead::Word(word) if word == "for" && depth == 0 => return true,
            Lead::Punct('<', _) => depth += 1,
            Lead::Punct('>', _) if !arrow => depth = depth.saturating_sub(1),
            Lead::Punct('-', joint) => after_joint_minus = joint,
            // An inherent impl's body: no type is followed by one.
            Lead::Braces => return depth == 0,
            Lead::Punct(';', _) => return false,
            _ => {}
        }
    }
    false
}

/// The leads of a stream of the compiler's.
pub(crate) fn leads(output: &proc_macro::TokenStream) -> impl Iterator<Item = Lead> {
    use proc_macro::{Delimiter, Spacing, TokenTree};
    output.clone().into_iter().map(|tree| match tree {
        TokenTree::Ident(ident) => Lead::Word(ident.to_string()),
        TokenTree::Punct(punct) => Lead::Punct(punct.as_char(), punct.spacing() == Spacing::Joint),
        TokenTree::Group(group) => match group.delimiter() {
            Delimiter::Bracket => Lead::Brackets,
            Delimiter::Brace => Lead::Braces,
            Delimiter::Parenthesis => Lead::Parentheses,
            Delimiter::None => Lead::Other,
        },
        TokenTree::Literal(_) => Lead::Other,
    })
}

/// The leads of a stream of `proc_macro2`'s, for a run outside the compiler.
#[cfg(feature = "test")]
pub(crate) fn leads2(output: &proc_macro2::TokenStream) -> impl Iterator<Item = Lead> {
    use proc_macro2::{Delimiter, Spacing, TokenTree};
    output.clone().into_iter().map(|tree| match tree {
        TokenTree::Ident(ident) => Lead::Word(ident.to_string()),
        TokenTree::Punct(punct) => Lead::Punct(punct.as_char(), punct.spacing() == Spacing::Joint),
        TokenTree::Group(group) => match group.delimiter() {
            Delimiter::Bracket => Lead::Brackets,
            Delimiter::Brace => Lead::Braces,
            Delimiter::Parenthesis => Lead::Parentheses,
            Delimiter::None => Lead::Other,
        },
        TokenTree::Literal(_) => Lead::Other,
    })
}
