//! Where a macro's output goes, as the macro declares it.

/// Where the macro's output goes, declared with
/// [`set_output_position`](crate::set_output_position) so that every error
/// shows there. A macro that declares nothing is taken to output items.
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
    /// macro that is called where items go. A failed output is `FALLBACK
    /// compile_error!{..} compile_error!{..}`.
    ///
    /// Declaring it changes only warnings on stable Rust: they are shown, as
    /// items added to the output (see
    /// [`Diagnostic::warning`](crate::Diagnostic::warning)). Do not declare
    /// it for an attribute on an `impl` or trait item, whose output is not a
    /// module's item. Point warnings at the consumer's tokens: rustc shows
    /// none at a span that a derive or an attribute made, such as the call
    /// site.
    Items,
    /// One expression, such as the value of `let x: u8 = my_macro!(...);`.
    ///
    /// A failed output is one block, `{ compile_error!{"first"};
    /// compile_error!{"second"}; FALLBACK }`, where the plain form
    /// `compile_error!{..} compile_error!{..}` does not parse and rustc
    /// would report only the first error. Without a fallback the last error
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
    /// With a fallback (or what the macro returned), a failed output is
    /// `<[FALLBACK; { compile_error!{..}; ..; 0 }] as
    /// ::core::iter::IntoIterator>::Item`, which is the fallback's type
    /// itself, so later code sees no other error (the fallback must be a
    /// sized type); without one, the errors alone, several of them as one
    /// invocation, which rustc takes as `()`. Warnings have no stable form
    /// in a type: on stable Rust they are dropped.
    Type,
    /// One pattern, such as the arm of `match value { my_macro!(...) => .. }`.
    ///
    /// A failed output is the errors alone, several of them as one
    /// invocation. No pattern holds both another pattern and the errors, so
    /// the fallback, and what the macro returned, are not part of it: names
    /// it would bind are unknown to the arm. Warnings have no stable form in
    /// a pattern: on stable Rust they are dropped.
    Pattern,
}
