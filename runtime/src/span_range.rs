//! Span ranges: where a diagnostic points, from a first token to a last.

use proc_macro::{Group, Ident, Literal, Punct, Span, TokenStream, TokenTree};

/// The tokens a diagnostic points at, from a first span to a last.
///
/// On stable Rust a procedural macro cannot join two spans into one, but it
/// can place a `compile_error!` whose first token is at the first span and
/// whose last is at the last: rustc then underlines everything from the
/// start of one to the end of the other. Both spans should be in the same
/// file, the first before the last.
///
/// Like [`Span`], a `SpanRange` is neither `Send` nor `Sync`: spans are
/// handles into the compiler's state for the macro running on this thread,
/// and mean nothing on another.
///
/// ```no_run
/// extern crate proc_macro;
/// use proc_macro::TokenStream;
/// use ravelin2::{Diagnostic, SpanRange};
///
/// fn check(input: TokenStream) {
///     let trees: Vec<_> = input.into_iter().collect();
///     if trees.len() > 2 {
///         // Underlines the third tree through the last one.
///         let extra = SpanRange::new(trees[2].span(), trees[trees.len() - 1].span());
///         Diagnostic::error(extra, "expected at most two arguments").emit();
///     }
/// }
/// ```
#[derive(Clone, Copy, Debug)]
pub struct SpanRange {
    pub(crate) first: Place,
    pub(crate) last: Place,
}

/// One end of a range: the compiler's span inside a macro; outside the
/// compiler (in a unit test, with the `proc-macro2` feature), `proc_macro2`'s.
/// Without the feature it is the compiler's span alone, at no cost.
#[derive(Clone, Copy, Debug)]
pub(crate) enum Place {
    Compiler(Span),
    // Read for its line and column only.
    #[cfg(feature = "proc-macro2")]
    Outside(#[cfg_attr(not(feature = "span-locations"), allow(dead_code))] proc_macro2::Span),
}

impl Place {
    /// The compiler's span. Only a place made outside the compiler has
    /// none, and only what hands the compiler's spans or tokens out asks.
    pub(crate) fn compiler(self) -> Span {
        match self {
            Place::Compiler(span) => span,
            #[cfg(feature = "proc-macro2")]
            Place::Outside(_) => no_compiler_span(),
        }
    }
}

#[cfg(feature = "proc-macro2")]
#[cold]
fn no_compiler_span() -> ! {
    panic!(
        "`ravelin2::SpanRange::first`, `SpanRange::last` and `Error::to_compile_error` give \
         the compiler's spans and tokens, which exist only inside a procedural macro: outside \
         the compiler, read what `ravelin2::test::expand` returns"
    )
}

/// The end of the message of a function called where the compiler is not:
/// how to run the macro's logic in a unit test.
pub(crate) const IN_A_UNIT_TEST: &str = if cfg!(feature = "proc-macro2") {
    "in a unit test, run the macro's logic in `ravelin2::test::expand`, on proc_macro2 tokens"
} else {
    "to run a macro's logic in a unit test, turn on ravelin2's `proc-macro2` feature and run \
     it in `ravelin2::test::expand`, on proc_macro2 tokens"
};

#[cfg(not(feature = "proc-macro2"))]
#[cold]
fn outside_compiler(caller: &str) -> ! {
    panic!(
        "`ravelin2::{caller}` was called where the compiler's spans do not exist: outside a \
         procedural macro, or on a thread that the macro spawned; {IN_A_UNIT_TEST}"
    )
}

impl SpanRange {
    /// From the start of `first` to the end of `last`.
    ///
    /// ```no_run
    /// # extern crate proc_macro;
    /// use proc_macro::{Ident, Span};
    /// use ravelin2::SpanRange;
    ///
    /// fn name_to_type(name: &Ident, ty: &Ident) -> SpanRange {
    ///     SpanRange::new(name.span(), ty.span())
    /// }
    /// ```
    #[must_use]
    pub fn new(first: Span, last: Span) -> SpanRange {
        SpanRange {
            first: Place::Compiler(first),
            last: Place::Compiler(last),
        }
    }

    /// The range of one span; `span.span_range()` from outside.
    pub(crate) fn single_span(span: Span) -> SpanRange {
        SpanRange::new(span, span)
    }

    /// The range of the macro's call site: the whole invocation of a
    /// function-like macro, or the attribute or derive that invoked it.
    ///
    /// # Panics
    ///
    /// With the `proc-macro2` feature, on a thread that a macro spawned,
    /// saying that diagnostics belong to the macro's thread: no span of the
    /// compiler's exists there.
    ///
    /// ```no_run
    /// use ravelin2::{Diagnostic, SpanRange};
    ///
    /// Diagnostic::error(SpanRange::call_site(), "this macro needs input").emit();
    /// ```
    #[must_use]
    pub fn call_site() -> SpanRange {
        if !proc_macro::is_available() {
            #[cfg(feature = "proc-macro2")]
            crate::scope::check_spawned_thread("SpanRange::call_site");
            #[cfg(feature = "proc-macro2")]
            return SpanRange::outside(
                proc_macro2::Span::call_site(),
                proc_macro2::Span::call_site(),
            );
            #[cfg(not(feature = "proc-macro2"))]
            outside_compiler("SpanRange::call_site");
        }
        SpanRange::single_span(Span::call_site())
    }

    /// A range of `proc_macro2`'s own spans, made outside the compiler.
    #[cfg(feature = "proc-macro2")]
    pub(crate) fn outside(first: proc_macro2::Span, last: proc_macro2::Span) -> SpanRange {
        SpanRange {
            first: Place::Outside(first),
            last: Place::Outside(last),
        }
    }

    /// From the start of `self` to the end of `other`.
    ///
    /// ```no_run
    /// # extern crate proc_macro;
    /// use proc_macro::Ident;
    /// use ravelin2::{SpanRange, ToSpanRange};
    ///
    /// fn both(name: &Ident, ty: &Ident) -> SpanRange {
    ///     name.span_range().join_range(ty.span_range())
    /// }
    /// ```
    #[must_use]
    pub fn join_range(self, other: SpanRange) -> SpanRange {
        SpanRange {
            first: self.first,
            last: other.last,
        }
    }

    /// The span the range starts at: rustc underlines from its start.
    ///
    /// # Panics
    ///
    /// On a range made outside the compiler, which has no compiler span.
    ///
    /// ```no_run
    /// use ravelin2::SpanRange;
    ///
    /// let start = SpanRange::call_site().first();
    /// ```
    #[must_use]
    pub fn first(&self) -> Span {
        self.first.compiler()
    }

    /// The span the range ends at: rustc underlines up to its end.
    ///
    /// # Panics
    ///
    /// On a range made outside the compiler, which has no compiler span.
    ///
    /// ```no_run
    /// use ravelin2::SpanRange;
    ///
    /// let end = SpanRange::call_site().last();
    /// ```
    #[must_use]
    pub fn last(&self) -> Span {
        self.last.compiler()
    }
}

#[cfg(feature = "span-locations")]
impl SpanRange {
    /// The line and column where the range starts, as rustc counts them
    /// (the column from 1), in the text that `proc_macro2` parsed its first
    /// token from, outside the compiler; `None` inside the compiler, which
    /// gives a macro no lines on stable Rust, and at the call site.
    ///
    /// It reads the span as made: a token that the logic parsed from text
    /// during a run is at its place in that text, where rustc shows it at
    /// the call site, as [`test::expand`](crate::test::expand)'s places do.
    ///
    /// ```
    /// use ravelin2::{LineColumn, SpanRange, ToSpanRange};
    ///
    /// let tokens: proc_macro2::TokenStream = "first\n  second".parse().unwrap();
    /// let range = tokens.span_range();
    /// assert_eq!(range.start(), Some(LineColumn { line: 1, column: 1 }));
    /// assert_eq!(range.end(), Some(LineColumn { line: 2, column: 9 }));
    /// assert_eq!(SpanRange::call_site().start(), None);
    /// ```
    #[must_use]
    pub fn start(&self) -> Option<LineColumn> {
        self.first
            .outside()
            .map(|span| LineColumn::from_zero(span.start()))
    }

    /// The line and the column just after the range's last character, as
    /// [`start`](SpanRange::start) reads them: where
    /// [`last`](SpanRange::last) is the last token, included, this is the
    /// place after it.
    #[must_use]
    pub fn end(&self) -> Option<LineColumn> {
        self.last
            .outside()
            .map(|span| LineColumn::from_zero(span.end()))
    }
}

#[cfg(feature = "span-locations")]
impl Place {
    /// Its span outside the compiler, unless it is the call site.
    fn outside(self) -> Option<proc_macro2::Span> {
        match self {
            Place::Outside(span) if crate::test::places::positions(span) != Some((0, 0)) => {
                Some(span)
            }
            _ => None,
        }
    }
}

/// A line and a column, both from 1, the column in characters: what rustc
/// shows as `--> src/lib.rs:LINE:COLUMN`.
#[cfg(feature = "proc-macro2")]
#[derive(Clone, Copy, Debug, PartialEq, Eq, PartialOrd, Ord, Hash)]
pub struct LineColumn {
    /// The line, from 1.
    pub line: usize,
    /// The column in characters, from 1.
    pub column: usize,
}

#[cfg(feature = "proc-macro2")]
impl LineColumn {
    /// From `proc_macro2`'s, whose columns count from 0.
    #[cfg(feature = "span-locations")]
    pub(crate) fn from_zero(at: proc_macro2::LineColumn) -> LineColumn {
        LineColumn {
            line: at.line,
            column: at.column + 1,
        }
    }
}

#[cfg(feature = "proc-macro2")]
impl std::fmt::Display for LineColumn {
    /// `LINE:COLUMN`.
    fn fmt(&self, formatter: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        write!(formatter, "{}:{}", self.line, self.column)
    }
}

/// Anything a diagnostic can point at: the bound of `error!`, `warning!`,
/// `abort!`, [`Diagnostic::error`](crate::Diagnostic::error),
/// [`span_help`](crate::Diagnostic::span_help) and every other function
/// that takes a place.
///
/// Implemented for [`Span`], [`SpanRange`], each token type, [`TokenStream`]
/// (from its first top-level tree to its last, or the call site when it is
/// empty) and references to these; with the `proc-macro2` feature, for
/// `proc_macro2`'s span, token types and stream; with `darling-0_14`, for
/// darling's `Flag`, `SpannedValue<T>` and `IdentString`. Only concrete
/// types, so a type of yours can be a place and a `quote::ToTokens` both,
/// whatever features the build turns on, and a message where the place goes
/// does not compile.
///
/// A syn node, or any other `quote::ToTokens` value, becomes a place by
/// name, as `syn::Error::new_spanned` takes one: `SpanRange::of_tokens`
/// (with the `proc-macro2` feature).
///
/// ```no_run
/// # #[cfg(feature = "darling-0_14")]
/// # extern crate syn1 as syn;
/// # #[cfg(feature = "darling-0_14")]
/// # mod example {
/// use ravelin2::SpanRange;
///
/// fn reject(ty: &syn::Type) {
///     // the whole type, from its first token to its last:
///     ravelin2::error!(SpanRange::of_tokens(ty), "unsupported type").emit();
/// }
/// # }
/// # fn main() {}
/// ```
///
/// Implement it for your own syntax tree types to point at them directly:
///
/// ```no_run
/// # extern crate proc_macro;
/// use proc_macro::Ident;
/// use ravelin2::{SpanRange, ToSpanRange};
///
/// struct Field {
///     name: Ident,
///     ty: Ident,
/// }
///
/// impl ToSpanRange for Field {
///     fn span_range(&self) -> SpanRange {
///         self.name.span_range().join_range(self.ty.span_range())
///     }
/// }
/// ```
pub trait ToSpanRange {
    /// The first and last span of `self`.
    fn span_range(&self) -> SpanRange;
}

impl ToSpanRange for SpanRange {
    fn span_range(&self) -> SpanRange {
        *self
    }
}

impl ToSpanRange for Span {
    fn span_range(&self) -> SpanRange {
        SpanRange::single_span(*self)
    }
}

impl ToSpanRange for TokenTree {
    fn span_range(&self) -> SpanRange {
        SpanRange::single_span(self.span())
    }
}

impl ToSpanRange for Group {
    /// The whole group, delimiters included.
    fn span_range(&self) -> SpanRange {
        SpanRange::single_span(self.span())
    }
}

impl ToSpanRange for Ident {
    fn span_range(&self) -> SpanRange {
        SpanRange::single_span(self.span())
    }
}

impl ToSpanRange for Punct {
    fn span_range(&self) -> SpanRange {
        SpanRange::single_span(self.span())
    }
}

impl ToSpanRange for Literal {
    fn span_range(&self) -> SpanRange {
        SpanRange::single_span(self.span())
    }
}

impl ToSpanRange for TokenStream {
    /// From the first top-level tree to the last; the call site when the
    /// stream is empty.
    ///
    /// This walks the stream's top-level trees to find the last, each one
    /// handed over by the compiler: time linear in their number, however
    /// small a diagnostic's range is. For a long stream, keep the first and
    /// last spans as you read it and make a [`SpanRange`] of them.
    fn span_range(&self) -> SpanRange {
        let mut trees = self.clone().into_iter();
        match trees.next() {
            None => SpanRange::call_site(),
            Some(first) => {
                let first = first.span();
                let last = trees.last().map_or(first, |tree| tree.span());
                SpanRange::new(first, last)
            }
        }
    }
}

impl<T: ToSpanRange + ?Sized> ToSpanRange for &T {
    fn span_range(&self) -> SpanRange {
        (**self).span_range()
    }
}

impl<T: ToSpanRange + ?Sized> ToSpanRange for &mut T {
    fn span_range(&self) -> SpanRange {
        (**self).span_range()
    }
}
