//! Where a macro's output goes, as the macro declares it.

/// Where the macro's output goes, declared with
/// [`set_output_position`](crate::set_output_position) so that every error
/// shows there. Undeclared, the errors are one `::core::compile_error!{..}`
/// valid in every position, before the output, and warnings are dropped on
/// stable Rust.
///
/// ```no_run
/// use ravelin2::OutputPosition;
///
/// ravelin2::set_output_position(OutputPosition::Expression);
/// ```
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
    /// an undeclared output shows the errors. Point warnings at the
    /// consumer's tokens: rustc shows none at a span that a derive or an
    /// attribute made, such as the call site.
    Items,
    /// One expression, such as the value of `let x: u8 = my_macro!(...);`.
    ///
    /// A failed output is one block, `{ extern crate core as ravelin2_core;
    /// ravelin2_core::compile_error!{"first"};
    /// ravelin2_core::compile_error!{"second"}; FALLBACK }`, where several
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
    /// dropped.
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
