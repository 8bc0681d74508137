//! The diagnostics of a fixture's runs as rustc prints them.

use super::{Expansion, Family, Fixture, Invocation, LineColumn, Place, Reported};
use crate::record::{ChildKind, Level};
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
    /// The toolchain that a consumer of this build of the crate is built
    /// with, as far as diagnostics go: nightly with the `nightly` feature
    /// on, stable otherwise (1.63 shows them as stable does, and differs
    /// only in what [`render`] prints).
    #[must_use]
    pub fn of_this_build() -> Toolchain {
        if cfg!(feature = "nightly") {
            Toolchain::Nightly
        } else {
            Toolchain::Stable
        }
    }

    /// The toolchains that show diagnostics alike.
    pub(crate) fn family(self) -> Family {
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
/// # Errors
///
/// When a diagnostic has a layout that this rendering does not know: a
/// place over several lines, a line with tabs or characters that rustc may
/// draw at another width, a line that rustc cuts with `...` (longer than
/// its width of 140 columns, or indented by 27 spaces or more), or helps
/// and notes with places and without. The error names the diagnostic.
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
        for reported in expansion.shown_by(toolchain) {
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
        blocks.push(block(fixture, invocation, reported, toolchain, lint_note)?);
    }
    Ok(blocks)
}

fn count(runs: &[(&Invocation, &Expansion)], toolchain: Toolchain, level: Level) -> usize {
    runs.iter()
        .flat_map(|(_, expansion)| expansion.shown_by(toolchain))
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
        many => Some(format!("{many} warnings emitted")),
    };
    let errors_text = match (errors, toolchain) {
        (0, _) => None,
        (1, Toolchain::Rust163) => Some("aborting due to previous error".to_owned()),
        (1, _) => Some("aborting due to 1 previous error".to_owned()),
        (many, _) => Some(format!("aborting due to {many} previous errors")),
    };
    match (errors_text, warnings_text) {
        (Some(errors), Some(warnings)) => Some(format!("error: {errors}; {warnings}")),
        (Some(errors), None) => Some(format!("error: {errors}")),
        (None, Some(warnings)) => Some(format!("warning: {warnings}")),
        (None, None) => None,
    }
}

/// A place as lines and columns of the fixture.
struct Underline {
    line: usize,
    first: usize,
    last: usize,
}

/// What follows a diagnostic's snippet: `= help: ..` lines, or helps and
/// notes with snippets of their own; rustc's layout of both at once is not
/// rendered.
struct Children {
    plain: Vec<(&'static str, String)>,
    spanned: Vec<(&'static str, String, Underline)>,
}

fn block(
    fixture: &Fixture,
    invocation: &Invocation,
    reported: &Reported,
    toolchain: Toolchain,
    lint_note: bool,
) -> Result<String, Unrenderable> {
    let family = toolchain.family();
    let refuse = |why| Unrenderable {
        diagnostic: format!("{}: {}", reported.level, reported.message),
        why,
    };
    let header = match (reported.level, family) {
        (Level::Warning, Family::Stable) => format!(
            "use of deprecated macro `warning`: {}",
            reported.rustc_message()
        ),
        (Level::Error | Level::Warning, _) => reported.rustc_message(),
    };
    let primary = place_underline(reported.at, invocation).map_err(refuse)?;
    let mut children = children(reported, invocation).map_err(refuse)?;
    if lint_note {
        children
            .plain
            .push(("note", "`#[warn(deprecated)]` on by default".to_owned()));
    }
    let width = std::iter::once(&primary)
        .chain(children.spanned.iter().map(|(_, _, underline)| underline))
        .map(|underline| underline.line.to_string().len())
        .max()
        .unwrap_or(1);
    let level = reported.level.to_string();
    let pad = " ".repeat(width);
    let mut lines = vec![format!(
        "{level}: {}",
        header.replace('\n', &format!("\n{}", " ".repeat(level.len() + 2)))
    )];
    snippet(&mut lines, fixture, &primary, width, toolchain).map_err(refuse)?;
    if !children.plain.is_empty() {
        lines.push(format!("{pad} |"));
        for (kind, message) in &children.plain {
            let continuation = format!("\n{}", " ".repeat(width + 3 + kind.len() + 2));
            lines.push(format!(
                "{pad} = {kind}: {}",
                message.replace('\n', &continuation)
            ));
        }
    }
    for (kind, message, underline) in &children.spanned {
        lines.push(format!("{pad} |"));
        lines.push(format!("{kind}: {message}"));
        snippet(&mut lines, fixture, underline, width, toolchain).map_err(refuse)?;
    }
    let mut text = lines.join("\n");
    text.push('\n');
    Ok(text)
}

/// What rustc underlines for a diagnostic at `at`.
fn place_underline(at: Place, invocation: &Invocation) -> Result<Underline, &'static str> {
    match at {
        Place::Range { start, end } => underline(start, end)
            .ok_or("its place spans lines, which rustc draws with a margin of lines"),
        Place::CallSite => call_site(invocation)
            .ok_or("the macro's call site spans lines, which rustc draws with a margin of lines"),
        Place::Unknown => Err("its place is unknown: turn on the `span-locations` feature"),
    }
}

/// The helps and notes of `reported` that rustc shows apart from its
/// message, and the note it adds that the diagnostic comes from the macro.
fn children(reported: &Reported, invocation: &Invocation) -> Result<Children, &'static str> {
    let mut children = Children {
        plain: Vec::new(),
        spanned: Vec::new(),
    };
    if !reported.children_in_text {
        for child in &reported.children {
            let kind = match child.kind {
                ChildKind::Help => "help",
                ChildKind::Note => "note",
            };
            match child.at {
                None if children.spanned.is_empty() => {
                    children.plain.push((kind, child.message.clone()));
                }
                None => return Err("a help or note without a place after one with a place"),
                Some(_) if child.message.contains('\n') => {
                    return Err("a help or note of several lines with a place of its own");
                }
                Some(at) => {
                    let underline = place_underline(at, invocation)?;
                    children
                        .spanned
                        .push((kind, child.message.clone(), underline));
                }
            }
        }
    }
    if !children.plain.is_empty() && !children.spanned.is_empty() {
        return Err("helps or notes both with places and without");
    }
    if reported.from_the_macro {
        if reported.level == Level::Warning {
            return Err("a warning that rustc notes comes from the macro");
        }
        if !children.plain.is_empty() || !children.spanned.is_empty() {
            return Err("the note that it comes from the macro after helps or notes");
        }
        children.plain.push((
            "note",
            format!(
                "this error originates in the {} `{}` (in Nightly builds, run with -Z \
                 macro-backtrace for more info)",
                invocation.kind().noun(),
                invocation.path()
            ),
        ));
    }
    Ok(children)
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

/// Whether rustc cuts `line` with `...` where it draws it after a margin
/// of `width` digits: past its width of 140 columns (1.63 counts the line
/// alone, later ones the margin and ` | ` too), or after an indent of 27
/// spaces or more. Where it cuts is not rendered.
fn cut_by_rustc(line: &str, width: usize, toolchain: Toolchain) -> Result<(), &'static str> {
    const COLUMNS: usize = 140;
    let longest = match toolchain {
        Toolchain::Rust163 => COLUMNS,
        Toolchain::Stable | Toolchain::Nightly => COLUMNS - (width + 3),
    };
    if line.len() > longest {
        return Err("its line is longer than rustc's width, and rustc cuts it with `...`");
    }
    if line.len() - line.trim_start_matches(' ').len() >= 27 {
        return Err("its line is indented by 27 spaces or more, and rustc cuts it with `...`");
    }
    Ok(())
}

/// ` --> PATH:LINE:COLUMN`, the line, and its carets.
fn snippet(
    lines: &mut Vec<String>,
    fixture: &Fixture,
    underline: &Underline,
    width: usize,
    toolchain: Toolchain,
) -> Result<(), &'static str> {
    let line = fixture
        .source()
        .line(underline.line)
        .ok_or("its place is past the fixture's end")?;
    if !line.is_ascii() || line.contains('\t') {
        return Err("its line holds characters that rustc may draw wider or narrower");
    }
    cut_by_rustc(line, width, toolchain)?;
    let pad = " ".repeat(width);
    lines.push(format!(
        "{pad}--> {}:{}:{}",
        fixture.path(),
        underline.line,
        underline.first
    ));
    lines.push(format!("{pad} |"));
    lines.push(format!("{:>width$} | {line}", underline.line));
    let carets = underline.last.saturating_sub(underline.first).max(1);
    lines.push(format!(
        "{pad} | {}{}",
        " ".repeat(underline.first - 1),
        "^".repeat(carets)
    ));
    Ok(())
}
