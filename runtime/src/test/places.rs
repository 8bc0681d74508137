//! Where rustc shows a span that `proc_macro2` made outside the compiler.
//!
//! `proc_macro2` gives every text it parses a range of positions of its own,
//! one after another on a thread, and shows them in a span's `Debug` as
//! `bytes(LO..HI)` with its `span-locations`. From that a span tells where
//! it came from: `0..0` is `Span::call_site()`; a range at or after the
//! start of a run was parsed by the logic from text, which the compiler
//! puts at the call site; a range inside a fixture's text is a token of
//! the fixture, at its lines and columns.

use super::Place;
use crate::span_range::{LineColumn, Place as End};

/// A fixture's text and the positions that `proc_macro2` gave it.
#[derive(Debug)]
pub(crate) struct Source {
    pub(crate) text: String,
    /// Every position of the text is strictly between the two.
    #[cfg_attr(not(feature = "span-locations"), allow(dead_code))]
    bounds: Option<(u32, u32)>,
}

impl Source {
    /// `text` parsed into tokens that know their place in it.
    pub(crate) fn parse(
        text: String,
    ) -> Result<(Source, proc_macro2::TokenStream), proc_macro2::LexError> {
        let before = next_position();
        let tokens = text.parse()?;
        let after = next_position();
        let bounds = match (before, after) {
            (Some(before), Some(after)) => Some((before, after)),
            _ => None,
        };
        Ok((Source { text, bounds }, tokens))
    }

    /// The line `number`, from 1, without its end.
    pub(crate) fn line(&self, number: usize) -> Option<&str> {
        self.text
            .split('\n')
            .nth(number.checked_sub(1)?)
            .map(|line| line.strip_suffix('\r').unwrap_or(line))
    }
}

/// What the places of one run are measured against; without span
/// locations there is nothing to measure.
#[cfg_attr(not(feature = "span-locations"), allow(dead_code))]
pub(crate) struct Spots<'a> {
    pub(crate) source: Option<&'a Source>,
    pub(crate) run_start: Option<u32>,
}

impl Spots<'_> {
    /// The place from the start of `first` to the end of `last`.
    pub(crate) fn place(&self, first: End, last: End) -> Place {
        match (self.spot(first), self.spot(last)) {
            (Spot::Unknown, _) | (_, Spot::Unknown) => Place::Unknown,
            (Spot::CallSite, _) | (_, Spot::CallSite) => Place::CallSite,
            (Spot::At(start, _), Spot::At(_, end)) => Place::Range { start, end },
        }
    }

    #[cfg(feature = "span-locations")]
    fn spot(&self, end: End) -> Spot {
        let span = match end {
            End::Outside(span) => span,
            End::Compiler(_) => return Spot::Unknown,
        };
        let (lo, hi) = match positions(span) {
            Some(positions) => positions,
            None => return Spot::Unknown,
        };
        if (lo, hi) == (0, 0) || self.run_start.map_or(false, |start| lo >= start) {
            return Spot::CallSite;
        }
        let (start, end) = (
            LineColumn::from_zero(span.start()),
            LineColumn::from_zero(span.end()),
        );
        let end = match self.source {
            Some(source) if source.holds(lo, hi) => first_tree_end(source, start, end),
            _ => end,
        };
        Spot::At(start, end)
    }

    // The same call as with span locations, which reads `self`.
    #[cfg(not(feature = "span-locations"))]
    #[allow(clippy::unused_self)]
    fn spot(&self, _: End) -> Spot {
        Spot::Unknown
    }
}

/// Where one span points.
#[derive(Clone, Copy)]
#[cfg_attr(not(feature = "span-locations"), allow(dead_code))]
pub(crate) enum Spot {
    At(LineColumn, LineColumn),
    CallSite,
    Unknown,
}

#[cfg(feature = "span-locations")]
impl Source {
    fn holds(&self, lo: u32, hi: u32) -> bool {
        self.bounds
            .map_or(false, |(before, after)| before < lo && hi < after)
    }

    /// The text from `start` to `end`, both counted in characters from 1.
    fn slice(&self, start: LineColumn, end: LineColumn) -> Option<String> {
        let mut text = String::new();
        for number in start.line..=end.line {
            let line: Vec<char> = self.text.split('\n').nth(number - 1)?.chars().collect();
            let from = if number == start.line {
                start.column - 1
            } else {
                0
            };
            let to = if number == end.line {
                end.column - 1
            } else {
                line.len()
            };
            text.extend(line.get(from..to)?);
            if number != end.line {
                text.push('\n');
            }
        }
        Some(text)
    }
}

/// The end of the first tree of the span from `start` to `end`: a span
/// that syn or darling joined from several trees is one that `proc_macro2`
/// cannot join inside the compiler (on stable Rust, nor on a nightly where
/// its build finds no span API it knows), and it falls back to the first
/// tree's.
#[cfg(feature = "span-locations")]
fn first_tree_end(source: &Source, start: LineColumn, end: LineColumn) -> LineColumn {
    let text = match source.slice(start, end) {
        Some(text) => text,
        None => return end,
    };
    let tokens: proc_macro2::TokenStream = match text.parse() {
        Ok(tokens) => tokens,
        Err(_) => return end,
    };
    let mut trees = tokens.into_iter();
    let first = match (trees.next(), trees.next()) {
        (Some(first), Some(_)) => first,
        _ => return end,
    };
    // Lines of the text parsed here count from its own first line.
    let first_end = first.span().end();
    if first_end.line == 1 {
        LineColumn {
            line: start.line,
            column: start.column + first_end.column,
        }
    } else {
        LineColumn {
            line: start.line + first_end.line - 1,
            column: first_end.column + 1,
        }
    }
}

/// The positions of a span outside the compiler, from its `Debug`.
#[cfg(feature = "span-locations")]
pub(crate) fn positions(span: proc_macro2::Span) -> Option<(u32, u32)> {
    let debug = format!("{span:?}");
    let range = debug.strip_prefix("bytes(")?.strip_suffix(')')?;
    let (lo, hi) = range.split_once("..")?;
    Some((lo.parse().ok()?, hi.parse().ok()?))
}

/// The position at which `proc_macro2` starts the next text it parses on
/// this thread; `None` without its span locations.
pub(crate) fn next_position() -> Option<u32> {
    #[cfg(feature = "span-locations")]
    {
        let probe: proc_macro2::TokenStream = "_".parse().ok()?;
        let span = probe.into_iter().next()?.span();
        positions(span).map(|(lo, _)| lo)
    }
    #[cfg(not(feature = "span-locations"))]
    {
        None
    }
}
