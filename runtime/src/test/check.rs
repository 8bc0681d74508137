//! One call per fixture: its invocations run, rendered, and compared with
//! the `.stderr` beside it.

use super::rendering::{blocks, Toolchain};
use super::{Expansion, Fixture, Invocation, Logic, MacroKind};
use proc_macro2::TokenStream;
use std::path::Path;

/// What a check compared, for a test that looks further.
#[derive(Clone, Debug)]
#[non_exhaustive]
pub struct Checked {
    /// Each invocation of the fixture and what it expanded to.
    pub runs: Vec<(Invocation, Expansion)>,
    /// The headers of the blocks of the `.stderr` that are not the
    /// macro's, which the check leaves alone: the consumer's own errors.
    pub not_checked: Vec<String>,
}

/// Checks every `#[derive(.., name, ..)]` of the fixture at `path`
/// (relative to the crate's directory, as trybuild takes it): `logic` runs
/// on each item as rustc hands it over, and what rustc would print must
/// be the `.stderr` beside the fixture. See [`check_function_like`].
///
/// # Panics
///
/// As [`check_function_like`].
#[track_caller]
pub fn check_derive<T: Logic>(path: &str, name: &str, logic: impl Fn(TokenStream) -> T) -> Checked {
    check(path, MacroKind::Derive, name, |call| logic(call.input()))
}

/// Checks every `#[name(..)]` of the fixture at `path`: `logic` takes the
/// attribute's arguments and the item. See [`check_function_like`].
///
/// # Panics
///
/// As [`check_function_like`].
#[track_caller]
pub fn check_attribute<T: Logic>(
    path: &str,
    name: &str,
    logic: impl Fn(TokenStream, TokenStream) -> T,
) -> Checked {
    check(path, MacroKind::Attribute, name, |call| {
        logic(call.args(), call.input())
    })
}

/// Checks every `name!(..)` of the fixture at `path`: `logic` runs on the
/// tokens inside each call, and the diagnostics, as rustc prints them on
/// the toolchains of this build ([`Toolchain::of_this_build`]), must be those of the
/// `.stderr` beside the fixture, in trybuild's form.
///
/// Blocks of the `.stderr` that are not the macro's (an error with a
/// code, such as the consumer's own type errors, or a warning of a lint
/// other than the macro's) are not compared; [`Checked::not_checked`]
/// names them, and the check prints them. Under trybuild's
/// `TRYBUILD=overwrite`, the check writes the `.stderr` instead, as
/// trybuild would, and passes.
///
/// # Panics
///
/// When the fixture cannot be read or holds no call; when a diagnostic
/// has a layout that the rendering does not know (it names it); and when
/// the `.stderr` differs, with a diff of its lines.
#[track_caller]
pub fn check_function_like<T: Logic>(
    path: &str,
    name: &str,
    logic: impl Fn(TokenStream) -> T,
) -> Checked {
    check(path, MacroKind::FunctionLike, name, |call| {
        logic(call.input())
    })
}

#[track_caller]
fn check<T: Logic>(
    path: &str,
    kind: MacroKind,
    name: &str,
    logic: impl Fn(&Invocation) -> T,
) -> Checked {
    let fixture = Fixture::read(path);
    let calls = fixture
        .invocations(kind, name)
        .unwrap_or_else(|error| panic!("{}", error));
    let runs: Vec<(Invocation, Expansion)> = calls
        .into_iter()
        .map(|call| {
            let expansion = call.expand(|| logic(&call));
            (call, expansion)
        })
        .collect();
    let toolchain = Toolchain::of_this_build();
    let pairs: Vec<(&Invocation, &Expansion)> =
        runs.iter().map(|(call, run)| (call, run)).collect();
    let ours: Vec<String> = blocks(&fixture, &pairs, toolchain)
        .unwrap_or_else(|error| panic!("{path}: {error}"))
        .iter()
        .map(|block| trimmed(block))
        .collect();
    let not_checked = compare(path, &ours);
    Checked { runs, not_checked }
}

/// Compares the macro's blocks `ours` with those of the `.stderr` beside
/// the fixture at `path`, or writes it under `TRYBUILD=overwrite`; the
/// headers of the blocks that are not the macro's.
#[track_caller]
fn compare(path: &str, ours: &[String]) -> Vec<String> {
    let stderr_path = Path::new(path).with_extension("stderr");
    let stderr_file = super::fixture::in_crate(&stderr_path.to_string_lossy());
    let overwrite = std::env::var_os("TRYBUILD").map_or(false, |value| value == "overwrite");
    let expected = match std::fs::read_to_string(&stderr_file) {
        Ok(expected) => expected,
        Err(error) if error.kind() == std::io::ErrorKind::NotFound && overwrite => String::new(),
        Err(error) if error.kind() == std::io::ErrorKind::NotFound => panic!(
            "{} does not exist: run with TRYBUILD=overwrite to write it",
            stderr_file.display()
        ),
        Err(error) => panic!("cannot read {}: {}", stderr_file.display(), error),
    };
    let theirs = split_blocks(&expected);
    let (compared, others): (Vec<String>, Vec<String>) = theirs
        .into_iter()
        .partition(|block| is_the_macros(block, ours));
    let not_checked: Vec<String> = others
        .iter()
        .map(|block| block.lines().next().unwrap_or_default().to_owned())
        .collect();
    for header in &not_checked {
        eprintln!(
            "{}: not the macro's, not checked: {}",
            stderr_path.display(),
            header
        );
    }
    if compared == ours {
        return not_checked;
    }
    assert!(
        overwrite,
        "{} differs from what rustc would print for {} (- expected, + actual):\n{}",
        stderr_path.display(),
        path,
        line_diff(&join_blocks(&compared), &join_blocks(ours))
    );
    assert!(
        not_checked.is_empty(),
        "{}: holds blocks that are not the macro's; let trybuild write it",
        stderr_path.display()
    );
    std::fs::write(&stderr_file, join_blocks(ours))
        .unwrap_or_else(|error| panic!("cannot write {}: {}", stderr_file.display(), error));
    eprintln!("{}: written", stderr_path.display());
    not_checked
}

/// A block with no line ending in spaces, ending in one newline.
fn trimmed(block: &str) -> String {
    let mut text = String::new();
    for line in block.lines() {
        text.push_str(line.trim_end());
        text.push('\n');
    }
    while text.ends_with("\n\n") {
        text.pop();
    }
    text
}

fn join_blocks(blocks: &[String]) -> String {
    blocks.join("\n")
}

/// The diagnostics of a `.stderr`: each from its `error` or `warning`
/// line at the start of a line to the blank line before the next.
fn split_blocks(text: &str) -> Vec<String> {
    let mut blocks: Vec<String> = Vec::new();
    let mut previous_blank = true;
    for line in text.lines() {
        let starts = previous_blank && (line.starts_with("error") || line.starts_with("warning"));
        if starts || blocks.is_empty() {
            blocks.push(String::new());
        }
        let block = blocks.last_mut().expect("a block");
        block.push_str(line);
        block.push('\n');
        previous_blank = line.is_empty();
    }
    blocks.into_iter().map(|block| trimmed(&block)).collect()
}

/// Whether a block of the `.stderr` stands for one of the macro's: an
/// error without a code (the consumer's own errors have one); a warning
/// that is the macro's deprecation, or is one of the macro's by its header
/// or its place. Other warnings are the consumer's lints.
fn is_the_macros(block: &str, ours: &[String]) -> bool {
    let header = block.lines().next().unwrap_or_default();
    if header.starts_with("error[") || header.starts_with("warning[") {
        return false;
    }
    if header.starts_with("error") {
        return true;
    }
    if header.starts_with("warning: use of deprecated macro `warning`: ") {
        return true;
    }
    let place = |block: &str| {
        block
            .lines()
            .find(|line| line.trim_start().starts_with("--> "))
            .map(|line| line.trim().to_owned())
    };
    ours.iter().any(|our| {
        our.lines().next() == Some(header) || (place(our).is_some() && place(our) == place(block))
    })
}

/// The lines of `expected` and `actual`, the same as `  `, only in one as
/// `- ` or `+ `.
fn line_diff(expected: &str, actual: &str) -> String {
    let (old, new): (Vec<&str>, Vec<&str>) = (expected.lines().collect(), actual.lines().collect());
    // The longest common subsequence, by the table of its lengths.
    let mut lengths = vec![vec![0usize; new.len() + 1]; old.len() + 1];
    for i in (0..old.len()).rev() {
        for j in (0..new.len()).rev() {
            lengths[i][j] = if old[i] == new[j] {
                lengths[i + 1][j + 1] + 1
            } else {
                lengths[i + 1][j].max(lengths[i][j + 1])
            };
        }
    }
    let (mut i, mut j, mut diff) = (0, 0, Vec::new());
    while i < old.len() || j < new.len() {
        if i < old.len() && j < new.len() && old[i] == new[j] {
            diff.push(format!("  {}", old[i]));
            i += 1;
            j += 1;
        } else if i < old.len() && (j == new.len() || lengths[i + 1][j] >= lengths[i][j + 1]) {
            diff.push(format!("- {}", old[i]));
            i += 1;
        } else {
            diff.push(format!("+ {}", new[j]));
            j += 1;
        }
    }
    diff.join("\n")
}
