//! The diagnostics of a fixture's runs as rustc prints them.

use super::{Expansion, Family, Fixture, Invocation, LineColumn, Place, Reported};
use crate::record::Level;
use std::fmt;

/// A toolchain whose rustc prints the diagnostics.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub enum Toolchain {
    /// Rust 1.63, without the `nightly` feature.
    Rust163,
    /// Stable Rust, without the `nightly` feature.
    Stable,
    /// Nightly Rust with the `nightly` feature.
    Nightly,
}

impl Toolchain {
    /// The family of diagnostics it shows.
    #[must_use]
    pub fn family(self) -> Family {
        match self {
            Toolchain::Rust163 | Toolchain::Stable => Family::Stable,
            Toolchain::Nightly => Family::Nightly,
        }
    }
}

/// Which text of rustc's output to give.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub enum Form {
    /// trybuild's, as in a `.stderr`: no line ends in spaces, and no
    /// closing `error: aborting due to ..`.
    Trybuild,
    /// rustc's own, to its closing count.
    Rustc,
}

/// A diagnostic whose layout the rendering does not know, so that it
/// gives no text rather than a wrong one.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Unrenderable {
    /// The diagnostic's level and message.
    pub diagnostic: String,
    /// What rustc would lay out that is not rendered.
    pub why: &'static str,
}

impl fmt::Display for Unrenderable {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(
            formatter,
            "cannot render `{}` as rustc does: {}",
            self.diagnostic, self.why
        )
    }
}

impl std::error::Error for Unrenderable {}

/// The diagnostics of `runs`, each an invocation of `fixture` and its
/// expansion, as `toolchain`'s rustc prints them in `form`: each with its
/// header, `-->` line, snippet and carets, helps and notes, in rustc's
/// order; the warnings a form drops are left out.
///
/// ```
/// # #[cfg(feature = "span-locations")] {
/// use ravelin2::test::{self, Fixture, Form, MacroKind, Toolchain};
///
/// let fixture = Fixture::from_text("tests/ui/over.rs", "fn main() {\n    percents!(120);\n}\n");
/// let call = &fixture.invocations(MacroKind::FunctionLike, "percents").unwrap()[0];
/// let expansion = call.expand(|| {
///     ravelin2::set_output_position(ravelin2::OutputPosition::Expression);
///     let number = call.input().into_iter().next().unwrap();
///     ravelin2::error!(&number, "`120` is over 100").emit();
/// });
/// let text = test::render(&fixture, &[(call, &expansion)], Toolchain::Stable, Form::Rustc).unwrap();
/// assert_eq!(
///     text,
///     "error: `120` is over 100
///  --> tests/ui/over.rs:2:15
///   |
/// 2 |     percents!(120);
///   |               ^^^
///
/// error: aborting due to 1 previous error
///
/// ",
/// );
/// # }
/// ```
pub fn render(
    fixture: &Fixture,
    runs: &[(&Invocation, &Expansion)],
    toolchain: Toolchain,
    form: Form,
) -> Result<String, Unrenderable> {
    let blocks = blocks(fixture, runs, toolchain)?;
    let mut text = blocks.join("\n");
    if form == Form::Rustc {
        let errors = count(runs, toolchain, Level::Error);
        let warnings = count(runs, toolchain, Level::Warning);
        if let Some(closing) = closing(errors, warnings, toolchain) {
            if !text.is_empty() {
                text.push('\n');
            }
            // rustc ends its output with a blank line.
            text.push_str(&closing);
            text.push_str("\n\n");
        }
        return Ok(text);
    }
    let lines: Vec<&str> = text.lines().map(str::trim_end).collect();
    let mut text = lines.join("\n");
    let length = text.trim_end().len();
    text.truncate(length);
    if !text.is_empty() {
        text.push('\n');
    }
    Ok(text)
}

/// Each diagnostic's text, ending in a newline, in rustc's order.
pub(crate) fn blocks(
    fixture: &Fixture,
    runs: &[(&Invocation, &Expansion)],
    toolchain: Toolchain,
) -> Result<Vec<String>, Unrenderable> {
    let family = toolchain.family();
    let mut shown: Vec<(&Invocation, Reported)> = Vec::new();
    for (invocation, expansion) in runs {
        for reported in expansion.shown_by(family) {
            if family == Family::Nightly || reported.shown_on_stable {
                shown.push((invocation, reported));
            }
        }
    }
    if family == Family::Stable {
        // rustc lints after it expands every macro of the crate.
        let (errors, warnings): (Vec<_>, Vec<_>) = shown
            .into_iter()
            .partition(|(_, reported)| reported.level == Level::Error);
        shown = errors.into_iter().chain(warnings).collect();
    }
    let mut deprecation_noted = false;
    let mut blocks = Vec::new();
    for (invocation, reported) in &shown {
        let lint_note = family == Family::Stable
            && reported.level == Level::Warning
            && !std::mem::replace(&mut deprecation_noted, true);
        blocks.push(block(fixture, invocation, reported, family, lint_note)?);
    }
    Ok(blocks)
}

fn count(runs: &[(&Invocation, &Expansion)], toolchain: Toolchain, level: Level) -> usize {
    runs.iter()
        .flat_map(|(_, expansion)| expansion.shown_by(toolchain.family()))
        .filter(|reported| {
            reported.level == level
                && (toolchain.family() == Family::Nightly || reported.shown_on_stable)
        })
        .count()
}

/// rustc's last line, after the diagnostics.
fn closing(errors: usize, warnings: usize, toolchain: Toolchain) -> Option<String> {
    let warnings_text = match warnings {
        0 => None,
        1 => Some("1 warning emitted".to_owned()),
        many => Some(format!("{} warnings emitted", many)),
    };
    let errors_text = match (errors, toolchain) {
        (0, _) => None,
        (1, Toolchain::Rust163) => Some("aborting due to previous error".to_owned()),
        (1, _) => Some("aborting due to 1 previous error".to_owned()),
        (many, _) => Some(format!("aborting due to {} previous errors", many)),
    };
    match (errors_text, warnings_text) {
        (Some(errors), Some(warnings)) => Some(format!("error: {}; {}", errors, warnings)),
        (Some(errors), None) => Some(format!("error: {}", errors)),
        (None, Some(warnings)) => Some(format!("warning: {}", warnings)),
        (None, None) => None,
    }
}

/// A place as lines and columns of the fixture.
struct Underline {
    line: usize,
    first: usize,
    last: usize,
}

fn block(
    fixture: &Fixture,
    invocation: &Invocation,
    reported: &Reported,
    family: Family,
    lint_note: bool,
) -> Result<String, Unrenderable> {
    let refuse = |why| Unrenderable {
        diagnostic: format!(
            "{}: {}",
            match reported.level {
                Level::Error => "error",
                Level::Warning => "warning",
            },
            reported.message
        ),
        why,
    };
    let (level, header) = match (reported.level, family) {
        (Level::Error, _) => ("error", reported.rustc_message()),
        (Level::Warning, Family::Stable) => (
            "warning",
            format!(
                "use of deprecated macro `warning`: {}",
                reported.rustc_message()
            ),
        ),
        (Level::Warning, Family::Nightly) => ("warning", reported.rustc_message()),
    };
    let underline = |at: Place| -> Result<Underline, Unrenderable> {
        match at {
            Place::Range { first, last } => underline(first, last).ok_or_else(|| {
                refuse("its place spans lines, which rustc draws with a margin of lines")
            }),
            Place::CallSite => call_site(invocation).ok_or_else(|| {
                refuse(
                    "the macro's call site spans lines, which rustc draws with a margin of lines",
                )
            }),
            Place::Unknown => Err(refuse(
                "its place is unknown: turn on the `span-locations` feature",
            )),
        }
    };
    let primary = underline(reported.at)?;
    let mut plain = Vec::new();
    let mut spanned = Vec::new();
    if !reported.children_in_text {
        for child in &reported.children {
            let kind = match child.kind {
                super::ChildKind::Help => "help",
                super::ChildKind::Note => "note",
            };
            match child.at {
                None if spanned.is_empty() => plain.push((kind, child.message.clone())),
                None => {
                    return Err(refuse(
                        "a help or note without a place after one with a place",
                    ))
                }
                Some(at) => {
                    if child.message.contains('\n') {
                        return Err(refuse(
                            "a help or note of several lines with a place of its own",
                        ));
                    }
                    spanned.push((kind, child.message.clone(), underline(at)?));
                }
            }
        }
    }
    if !plain.is_empty() && !spanned.is_empty() {
        return Err(refuse("helps or notes both with places and without"));
    }
    if reported.from_the_macro {
        if reported.level == Level::Warning {
            return Err(refuse("a warning that rustc notes comes from the macro"));
        }
        if !plain.is_empty() || !spanned.is_empty() {
            return Err(refuse(
                "the note that it comes from the macro after helps or notes",
            ));
        }
        plain.push((
            "note",
            format!(
                "this error originates in the {} `{}` (in Nightly builds, run with -Z \
                 macro-backtrace for more info)",
                invocation.kind().noun(),
                invocation.name()
            ),
        ));
    }
    if lint_note {
        plain.push(("note", "`#[warn(deprecated)]` on by default".to_owned()));
    }
    let width = std::iter::once(&primary)
        .chain(spanned.iter().map(|(_, _, underline)| underline))
        .map(|underline| underline.line.to_string().len())
        .max()
        .unwrap_or(1);
    let mut text = String::new();
    let indent = " ".repeat(level.len() + 2);
    text.push_str(level);
    text.push_str(": ");
    text.push_str(&header.replace('\n', &format!("\n{}", indent)));
    text.push('\n');
    snippet(&mut text, fixture, &primary, width).map_err(refuse)?;
    if !plain.is_empty() {
        text.push_str(&format!("{} |\n", " ".repeat(width)));
        for (kind, message) in &plain {
            let continuation = format!("\n{}", " ".repeat(width + 3 + kind.len() + 2));
            text.push_str(&format!(
                "{} = {}: {}\n",
                " ".repeat(width),
                kind,
                message.replace('\n', &continuation)
            ));
        }
    }
    for (kind, message, underline) in &spanned {
        text.push_str(&format!("{} |\n", " ".repeat(width)));
        text.push_str(&format!("{}: {}\n", kind, message));
        snippet(&mut text, fixture, underline, width).map_err(refuse)?;
    }
    Ok(text)
}

fn underline(first: LineColumn, last: LineColumn) -> Option<Underline> {
    if first.line != last.line {
        return None;
    }
    Some(Underline {
        line: first.line,
        first: first.column,
        last: last.column,
    })
}

/// What rustc underlines for a diagnostic at the call site.
fn call_site(invocation: &Invocation) -> Option<Underline> {
    #[cfg(feature = "span-locations")]
    {
        let (first, last) = invocation.call_site();
        let (first, last) = (first.start(), last.end());
        underline(
            LineColumn {
                line: first.line,
                column: first.column + 1,
            },
            LineColumn {
                line: last.line,
                column: last.column + 1,
            },
        )
    }
    #[cfg(not(feature = "span-locations"))]
    {
        let _ = invocation;
        None
    }
}

/// ` --> PATH:LINE:COLUMN`, the line, and its carets.
fn snippet(
    text: &mut String,
    fixture: &Fixture,
    underline: &Underline,
    width: usize,
) -> Result<(), &'static str> {
    let line = fixture
        .source()
        .line(underline.line)
        .ok_or("its place is past the fixture's end")?;
    if !line.is_ascii() || line.contains('\t') {
        return Err("its line holds characters that rustc may draw wider or narrower");
    }
    let pad = " ".repeat(width);
    text.push_str(&format!(
        "{}--> {}:{}:{}\n",
        pad,
        fixture.path(),
        underline.line,
        underline.first
    ));
    text.push_str(&format!("{} |\n", pad));
    text.push_str(&format!(
        "{:>width$} | {}\n",
        underline.line,
        line,
        width = width
    ));
    let carets = underline.last.saturating_sub(underline.first).max(1);
    text.push_str(&format!(
        "{} | {}{}\n",
        pad,
        " ".repeat(underline.first - 1),
        "^".repeat(carets)
    ));
    Ok(())
}
