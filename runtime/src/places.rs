//! Places from other crates: `proc_macro2`'s spans and tokens, any
//! `quote::ToTokens` value by name (`SpanRange::of_tokens`), and darling's
//! span-carrying types. Each is a concrete impl, so that no two of them can
//! overlap whatever features the build unifies.

#[cfg(feature = "proc-macro2")]
mod proc_macro2_places {
    use crate::span_range::{SpanRange, ToSpanRange};
    use proc_macro2::{Group, Ident, Literal, Punct, Span, TokenStream, TokenTree};

    impl SpanRange {
        /// The range of any `quote::ToTokens` value, such as a syn node, from
        /// its first token to its last; the call site when it has no tokens.
        /// With the `proc-macro2` feature.
        ///
        /// The place of a syn node, as `syn::Error::new_spanned` takes one:
        /// by name, so that a place is never inferred from a trait that a
        /// message implements too.
        ///
        /// ```no_run
        /// # #[cfg(feature = "darling-0_14")]
        /// # extern crate syn1 as syn;
        /// # #[cfg(feature = "darling-0_14")]
        /// # mod example {
        /// use ravelin2::SpanRange;
        ///
        /// fn check(field: &syn::Field) {
        ///     if field.ident.is_none() {
        ///         // Underlines the whole field, attributes and type included.
        ///         ravelin2::error!(SpanRange::of_tokens(field), "a tuple field has no name").emit();
        ///     }
        /// }
        /// # }
        /// # fn main() {}
        /// ```
        #[must_use]
        pub fn of_tokens<T: quote::ToTokens + ?Sized>(tokens: &T) -> SpanRange {
            tokens.to_token_stream().span_range()
        }
    }

    impl ToSpanRange for Span {
        fn span_range(&self) -> SpanRange {
            range(*self, *self)
        }
    }

    impl ToSpanRange for TokenTree {
        fn span_range(&self) -> SpanRange {
            self.span().span_range()
        }
    }

    impl ToSpanRange for Group {
        /// The whole group, delimiters included.
        fn span_range(&self) -> SpanRange {
            self.span().span_range()
        }
    }

    impl ToSpanRange for Ident {
        fn span_range(&self) -> SpanRange {
            self.span().span_range()
        }
    }

    impl ToSpanRange for Punct {
        fn span_range(&self) -> SpanRange {
            self.span().span_range()
        }
    }

    impl ToSpanRange for Literal {
        fn span_range(&self) -> SpanRange {
            self.span().span_range()
        }
    }

    impl ToSpanRange for TokenStream {
        /// From the first top-level tree to the last; the call site when the
        /// stream is empty.
        fn span_range(&self) -> SpanRange {
            let mut trees = self.clone().into_iter();
            match trees.next() {
                None => SpanRange::call_site(),
                Some(first) => {
                    let first = first.span();
                    let last = trees.last().map_or(first, |tree| tree.span());
                    range(first, last)
                }
            }
        }
    }

    /// The range from `first` to `last`: of the compiler's spans behind
    /// them inside a macro, of their own outside the compiler.
    pub(crate) fn range(first: Span, last: Span) -> SpanRange {
        if proc_macro::is_available() {
            return SpanRange::new(compiler_span(first), compiler_span(last));
        }
        SpanRange::outside(first, last)
    }

    /// The compiler's span behind a `proc_macro2` one. Through a stream,
    /// since `Span::unwrap` is missing from some builds of proc-macro2.
    fn compiler_span(span: Span) -> proc_macro::Span {
        let mut marker = Punct::new('#', proc_macro2::Spacing::Alone);
        marker.set_span(span);
        let stream = TokenStream::from(TokenTree::Punct(marker));
        proc_macro::TokenStream::from(stream)
            .into_iter()
            .next()
            .map_or_else(proc_macro::Span::call_site, |tree| tree.span())
    }
}

#[cfg(feature = "proc-macro2")]
pub(crate) use proc_macro2_places::range as proc_macro2_range;

#[cfg(feature = "darling-0_14")]
mod darling_places {
    use crate::span_range::{SpanRange, ToSpanRange};
    use darling014::util::{Flag, IdentString, SpannedValue};
    use syn1::spanned::Spanned;

    impl ToSpanRange for Flag {
        /// Where the flag was written; the call site when it was not.
        fn span_range(&self) -> SpanRange {
            self.span().span_range()
        }
    }

    impl<T> ToSpanRange for SpannedValue<T> {
        /// Where the value was written.
        fn span_range(&self) -> SpanRange {
            SpannedValue::span(self).span_range()
        }
    }

    impl ToSpanRange for IdentString {
        fn span_range(&self) -> SpanRange {
            self.span().span_range()
        }
    }
}
