//! What the diagnostic functions accept as a place: every `ToSpanRange`,
//! and with the `proc-macro2` feature `proc_macro2` spans and anything
//! `quote::ToTokens`.

use crate::span_range::{SpanRange, ToSpanRange};

/// Anything a diagnostic can point at: the bound of `error!`, `warning!`,
/// `abort!`, [`Diagnostic::error`](crate::Diagnostic::error),
/// [`span_help`](crate::Diagnostic::span_help) and the other functions that
/// take a place.
///
/// You never implement it: it holds for every [`ToSpanRange`] type and,
/// with the `proc-macro2` feature, for `proc_macro2::Span` and every
/// `quote::ToTokens` type, such as any syn node, over its whole range from
/// its first token to its last. `Via` tells the two kinds apart, and the
/// compiler infers it.
///
/// ```ignore
/// // with features = ["proc-macro2"]
/// fn check(field: &syn::Field) {
///     if field.ident.is_none() {
///         // Underlines the whole field, attributes and type included.
///         ravelin2::error!(field, "a tuple field has no name").emit();
///     }
/// }
/// ```
///
/// A type that is both `ToSpanRange` and `ToTokens` is ambiguous here; pass
/// `value.span_range()` for it.
pub trait AsSpanRange<Via> {
    /// The first and last span of `self`.
    fn as_span_range(&self) -> SpanRange;
}

/// The markers of [`AsSpanRange`]'s two kinds of places.
pub mod via {
    /// A [`ToSpanRange`](crate::ToSpanRange) value.
    #[derive(Debug)]
    pub enum SpanRange {}

    /// A `quote::ToTokens` value, from its first token to its last.
    #[cfg(feature = "proc-macro2")]
    #[derive(Debug)]
    pub enum Tokens {}
}

impl<T: ToSpanRange + ?Sized> AsSpanRange<via::SpanRange> for T {
    fn as_span_range(&self) -> SpanRange {
        self.span_range()
    }
}

#[cfg(feature = "proc-macro2")]
mod tokens {
    use super::{via, AsSpanRange};
    use crate::span_range::{SpanRange, ToSpanRange};

    impl ToSpanRange for proc_macro2::Span {
        fn span_range(&self) -> SpanRange {
            SpanRange::single_span(compiler_span(*self))
        }
    }

    impl<T: quote::ToTokens + ?Sized> AsSpanRange<via::Tokens> for T {
        /// From the first top-level tree to the last; the call site when
        /// there are no tokens.
        fn as_span_range(&self) -> SpanRange {
            let mut trees = self.to_token_stream().into_iter();
            match trees.next() {
                None => SpanRange::call_site(),
                Some(first) => {
                    let first = first.span();
                    let last = trees.last().map_or(first, |tree| tree.span());
                    SpanRange {
                        first: compiler_span(first),
                        last: compiler_span(last),
                    }
                }
            }
        }
    }

    /// The compiler's span behind a `proc_macro2` one. Through a stream,
    /// since `Span::unwrap` is missing from some builds of proc-macro2.
    pub(crate) fn compiler_span(span: proc_macro2::Span) -> proc_macro::Span {
        let mut marker = proc_macro2::Punct::new('#', proc_macro2::Spacing::Alone);
        marker.set_span(span);
        let stream = proc_macro2::TokenStream::from(proc_macro2::TokenTree::Punct(marker));
        proc_macro::TokenStream::from(stream)
            .into_iter()
            .next()
            .map_or_else(proc_macro::Span::call_site, |tree| tree.span())
    }
}
