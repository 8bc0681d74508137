// The runner of the oracle, included by each macro crate's `oracle` test
// module after its table: `CRATE` (the package name that a case's manifest
// depends on), `macros()` (each macro's name, kind and logic) and
// `INSIDE_COMPILER_ONLY` (each macro that only runs inside the compiler, its
// kind and why). Each invocation in a case's source is handed over as rustc
// hands it and runs under `ravelin2::test::expand`; what it reported is
// printed as JSON for tests/e2e/oracle.py, which compares it with rustc's
// diagnostics of the same case.
//
// `E2E_ORACLE_CASES` names the case directories (one a line; by default
// every one of `../cases`), `E2E_ORACLE_OUT` the file the JSON goes to (one
// line a case; by default stdout).

use proc_macro2::{Delimiter, Spacing, TokenStream, TokenTree};
use ravelin2::test::{self, Expansion, Place};
use ravelin2::ChildKind;
use std::fmt::Write as _;
use std::panic::{self, AssertUnwindSafe};
use std::path::{Path, PathBuf};

/// How rustc hands a macro its input.
#[derive(Clone, Copy, PartialEq, Eq, Debug)]
enum Kind {
    /// `name!(..)`: the tokens inside the delimiters.
    FunctionLike,
    /// `#[derive(.., Name, ..)]`: the item under it.
    Derive,
    /// `#[name(ARGS)]`: the arguments and the item.
    Attribute,
}

// A crate makes only the variants its macros need.
#[allow(dead_code)]
enum Logic {
    One(fn(TokenStream) -> TokenStream),
    Two(fn(TokenStream, TokenStream) -> TokenStream),
    /// A logic that stops with an `Err`, as `try_expand` runs it.
    OneResult(fn(TokenStream) -> Result<TokenStream, ravelin2::Error>),
}

// -- the handover ------------------------------------------------------------

/// An invocation as rustc hands it over: its arguments (the input; or an
/// attribute's arguments and item) and the range rustc shows as its call
/// site, in lines and columns from 1.
struct Invocation {
    name: String,
    kind: Kind,
    inputs: Vec<TokenStream>,
    call_site: (Position, Position),
    /// From its first token to its last, the item with it.
    extent: (Position, Position),
}

type Position = (usize, usize);

fn start(span: proc_macro2::Span) -> Position {
    let at = span.start();
    (at.line, at.column + 1)
}

fn end(span: proc_macro2::Span) -> Position {
    let at = span.end();
    (at.line, at.column + 1)
}

/// Every invocation in `source` of a macro that `kind_of` knows, in the
/// order of the text, each token at its place in it.
fn hand_over(source: &str, kind_of: &dyn Fn(&str) -> Option<Kind>) -> Vec<Invocation> {
    let stream: TokenStream = source.parse().expect("the case's source lexes");
    let mut found = Vec::new();
    walk(&stream.into_iter().collect::<Vec<_>>(), kind_of, &mut found);
    found
}

fn walk(trees: &[TokenTree], kind_of: &dyn Fn(&str) -> Option<Kind>, found: &mut Vec<Invocation>) {
    let mut index = 0;
    while index < trees.len() {
        match &trees[index] {
            // `#[..]` or `#![..]`: an attribute, and what it may invoke.
            TokenTree::Punct(hash) if hash.as_char() == '#' => {
                let inner =
                    matches!(trees.get(index + 1), Some(TokenTree::Punct(p)) if p.as_char() == '!');
                let at = index + 1 + inner as usize;
                if let Some(TokenTree::Group(group)) = trees.get(at) {
                    if group.delimiter() == Delimiter::Bracket && !inner {
                        attribute(trees, index, group, kind_of, found);
                    }
                    walk(
                        &group.stream().into_iter().collect::<Vec<_>>(),
                        kind_of,
                        found,
                    );
                    index = at + 1;
                    continue;
                }
            }
            TokenTree::Ident(name) => {
                if let (Some(TokenTree::Punct(bang)), Some(TokenTree::Group(group))) =
                    (trees.get(index + 1), trees.get(index + 2))
                {
                    let name = name.to_string();
                    if bang.as_char() == '!' && kind_of(&name) == Some(Kind::FunctionLike) {
                        found.push(Invocation {
                            name,
                            kind: Kind::FunctionLike,
                            inputs: vec![group.stream()],
                            call_site: (start(path_start(trees, index)), end(group.span())),
                            extent: (start(path_start(trees, index)), end(group.span())),
                        });
                    }
                }
            }
            TokenTree::Group(group) => {
                walk(
                    &group.stream().into_iter().collect::<Vec<_>>(),
                    kind_of,
                    found,
                );
            }
            _ => {}
        }
        index += 1;
    }
}

/// The first token of the path that ends with `trees[index]`.
fn path_start(trees: &[TokenTree], mut index: usize) -> proc_macro2::Span {
    while index >= 2 && is_joint_colons(trees, index - 2) {
        index -= 2;
        if index >= 1 && matches!(trees[index - 1], TokenTree::Ident(_)) {
            index -= 1;
        }
    }
    trees[index].span()
}

/// Whether `trees[index..index + 2]` is `::`.
fn is_joint_colons(trees: &[TokenTree], index: usize) -> bool {
    match (&trees[index], &trees[index + 1]) {
        (TokenTree::Punct(a), TokenTree::Punct(b)) => {
            a.as_char() == ':' && a.spacing() == Spacing::Joint && b.as_char() == ':'
        }
        _ => false,
    }
}

/// The attribute `#[..]` at `trees[hash]` (its brackets `group`): a derive
/// of known macros, or a known attribute macro.
fn attribute(
    trees: &[TokenTree],
    hash: usize,
    group: &proc_macro2::Group,
    kind_of: &dyn Fn(&str) -> Option<Kind>,
    found: &mut Vec<Invocation>,
) {
    let inner: Vec<TokenTree> = group.stream().into_iter().collect();
    let site = (start(trees[hash].span()), end(group.span()));
    attribute_contents(trees, hash, group, &inner, site, kind_of, found);
}

/// The attribute `inner` (the contents of `#[..]`, or what a `cfg_attr`
/// whose condition holds expands to), rustc showing it at `site`.
fn attribute_contents(
    trees: &[TokenTree],
    hash: usize,
    group: &proc_macro2::Group,
    inner: &[TokenTree],
    site: (Position, Position),
    kind_of: &dyn Fn(&str) -> Option<Kind>,
    found: &mut Vec<Invocation>,
) {
    // The path's last segment, and what follows it.
    let mut last = if inner.len() > 2 && is_joint_colons(&inner, 0) {
        2
    } else {
        0
    };
    while last + 3 < inner.len() && is_joint_colons(&inner, last + 1) {
        last += 3;
    }
    let name = match inner.get(last) {
        Some(TokenTree::Ident(name)) => name.to_string(),
        _ => return,
    };
    if name == "cfg_attr" {
        // The table's conditions hold: `cfg_attr(all(), ATTRIBUTE)`.
        if let Some(TokenTree::Group(args)) = inner.get(last + 1) {
            let args: Vec<TokenTree> = args.stream().into_iter().collect();
            let comma = args
                .iter()
                .position(|tree| matches!(tree, TokenTree::Punct(p) if p.as_char() == ','));
            if let Some(comma) = comma {
                let rest = &args[comma + 1..];
                if let (Some(first), Some(last)) = (rest.first(), rest.last()) {
                    let site = (start(first.span()), end(last.span()));
                    attribute_contents(trees, hash, group, rest, site, kind_of, found);
                }
            }
        }
        return;
    }
    let item = item_after(trees, hash + 2);
    let extent = (
        start(trees[hash].span()),
        item.clone()
            .into_iter()
            .last()
            .map_or_else(|| end(group.span()), |tree| end(tree.span())),
    );
    if name == "derive" {
        if let Some(TokenTree::Group(list)) = inner.get(last + 1) {
            for tree in list.stream() {
                if let TokenTree::Ident(derived) = &tree {
                    if kind_of(&derived.to_string()) == Some(Kind::Derive) {
                        found.push(Invocation {
                            name: derived.to_string(),
                            kind: Kind::Derive,
                            inputs: vec![item.clone()],
                            call_site: (start(derived.span()), end(derived.span())),
                            extent,
                        });
                    }
                }
            }
        }
        return;
    }
    if kind_of(&name) != Some(Kind::Attribute) {
        return;
    }
    let args = match inner.get(last + 1) {
        Some(TokenTree::Group(args)) => args.stream(),
        _ => TokenStream::new(),
    };
    found.push(Invocation {
        name,
        kind: Kind::Attribute,
        inputs: vec![args, item],
        call_site: site,
        extent,
    });
}

/// The item that starts at `trees[from]`, its outer attributes with it: to
/// its `;`, or to the braces that close it (the `;` after those too, for a
/// `const` or a `static`).
fn item_after(trees: &[TokenTree], from: usize) -> TokenStream {
    let mut end = from;
    let mut keywords = Vec::new();
    while end < trees.len() {
        match &trees[end] {
            TokenTree::Punct(p) if p.as_char() == ';' => {
                end += 1;
                break;
            }
            TokenTree::Group(g) if g.delimiter() == Delimiter::Brace => {
                let assigned = keywords
                    .iter()
                    .any(|k: &String| k == "const" || k == "static" || k == "type");
                if !assigned {
                    end += 1;
                    break;
                }
            }
            TokenTree::Ident(ident) => keywords.push(ident.to_string()),
            _ => {}
        }
        end += 1;
    }
    trees[from..end.min(trees.len())].iter().cloned().collect()
}

// -- running them ----------------------------------------------------------------

/// What one invocation reported, as JSON; or its panic.
/// What one invocation reported, as JSON, or its panic; and its expansion.
/// `theirs` is the runtime's own handover of the same invocation, whose
/// expansion knows the fixture's text; without it, the tokens handed over
/// here run under plain `test::expand`.
fn run(
    invocation: &Invocation,
    theirs: Option<&test::Invocation>,
    logic: &Logic,
) -> (String, Option<Expansion>) {
    let inputs = match theirs {
        Some(call) if invocation.kind == Kind::Attribute => vec![call.args(), call.input()],
        Some(call) => vec![call.input()],
        None => invocation.inputs.clone(),
    };
    let expand = |f: &dyn Fn() -> TokenStream| match theirs {
        Some(call) => call.expand(f),
        None => test::expand(f),
    };
    let result = panic::catch_unwind(AssertUnwindSafe(|| match logic {
        Logic::One(f) => expand(&|| f(inputs[0].clone())),
        Logic::Two(f) => expand(&|| f(inputs[0].clone(), inputs[1].clone())),
        Logic::OneResult(f) => match theirs {
            Some(call) => call.expand(|| f(inputs[0].clone())),
            None => test::expand(|| f(inputs[0].clone())),
        },
    }));
    let mut json = format!(
        "{{\"macro\":{},\"kind\":{},\"call_site\":{}",
        string(&invocation.name),
        string(&format!("{:?}", invocation.kind)),
        range(invocation.call_site.0, invocation.call_site.1),
    );
    write!(
        json,
        ",\"handover\":{}",
        string(if theirs.is_some() {
            "the runtime's"
        } else {
            "the runner's"
        })
    )
    .unwrap();
    let mut kept = None;
    match result {
        Ok(expansion) => {
            write_expansion(&mut json, &expansion);
            kept = Some(expansion);
        }
        Err(payload) => {
            let message = payload
                .downcast_ref::<String>()
                .cloned()
                .or_else(|| payload.downcast_ref::<&str>().map(|s| (*s).to_owned()))
                .map_or_else(|| "null".to_owned(), |message| string(&message));
            // A payload's own `Drop` may panic; the report is what counts.
            std::mem::forget(payload);
            write!(json, ",\"panicked\":{}", message).unwrap();
        }
    }
    json.push('}');
    (json, kept)
}

fn write_expansion(json: &mut String, expansion: &Expansion) {
    write!(json, ",\"stopped\":{},\"diagnostics\":[", expansion.stopped).unwrap();
    for (index, reported) in expansion.diagnostics.iter().enumerate() {
        if index > 0 {
            json.push(',');
        }
        write!(
            json,
            "{{\"level\":{},\"message\":{},\"at\":{},\"shown_on_stable\":{},\"children\":[",
            string(&format!("{:?}", reported.level).to_lowercase()),
            string(&reported.message),
            place(reported.at),
            reported.shown_on_stable,
        )
        .unwrap();
        for (index, child) in reported.children.iter().enumerate() {
            if index > 0 {
                json.push(',');
            }
            write!(
                json,
                "{{\"level\":{},\"message\":{},\"at\":{}}}",
                string(match child.kind {
                    ChildKind::Help => "help",
                    ChildKind::Note => "note",
                }),
                string(&child.message),
                child.at.map_or_else(|| "null".to_owned(), place),
            )
            .unwrap();
        }
        json.push_str("]}");
    }
    json.push(']');
}

fn place(at: Place) -> String {
    match at {
        Place::Range { start, end } => range((start.line, start.column), (end.line, end.column)),
        Place::CallSite => string("call site"),
        _ => string("unknown"),
    }
}

fn range(first: Position, last: Position) -> String {
    format!("[{},{},{},{}]", first.0, first.1, last.0, last.1)
}

fn string(text: &str) -> String {
    let mut out = String::from("\"");
    for c in text.chars() {
        match c {
            '"' => out.push_str("\\\""),
            '\\' => out.push_str("\\\\"),
            '\n' => out.push_str("\\n"),
            c if (c as u32) < 0x20 => write!(out, "\\u{:04x}", c as u32).unwrap(),
            c => out.push(c),
        }
    }
    out.push('"');
    out
}

/// The JSON line of the case in `dir`: every invocation of its `src/lib.rs`.
fn case(dir: &Path) -> String {
    let manifest = std::fs::read_to_string(dir.join("Cargo.toml")).expect("the case's manifest");
    if !manifest.contains(&format!("{} = ", CRATE)) {
        return format!(
            "{{\"case\":{},\"other_macros\":true}}",
            string(&dir.file_name().unwrap().to_string_lossy())
        );
    }
    let table = macros();
    let source = std::fs::read_to_string(dir.join("src/lib.rs")).expect("the case's source");
    let aliases = aliases(&source, &table);
    let resolve = |name: &str| -> String {
        aliases
            .iter()
            .find(|(alias, _)| alias == name)
            .map_or_else(|| name.to_owned(), |(_, real)| real.clone())
    };
    let kind_of = |name: &str| {
        let name = resolve(name);
        let name = name.as_str();
        let run = table.iter().find(|(known, _, _)| *known == name);
        let only = INSIDE_COMPILER_ONLY
            .iter()
            .find(|(known, _, _)| *known == name);
        run.map(|(_, kind, _)| *kind)
            .or_else(|| only.map(|(_, kind, _)| *kind))
    };
    // The file as rustc names it, from the workspace's directory.
    let workspace = Path::new(env!("CARGO_MANIFEST_DIR")).join("../..");
    let shown_path = dir
        .canonicalize()
        .ok()
        .and_then(|dir| {
            let workspace = workspace.canonicalize().ok()?;
            dir.strip_prefix(workspace).ok().map(Path::to_path_buf)
        })
        .unwrap_or_else(|| dir.to_path_buf())
        .join("src/lib.rs");
    let fixture = test::Fixture::from_text(&shown_path.to_string_lossy(), &source);
    let mut skipped = Vec::new();
    let mut runs = Vec::new();
    let mut expansions = Vec::new();
    let mut seen: Vec<(String, Kind)> = Vec::new();
    let mut whole = true;
    for invocation in hand_over(&source, &kind_of) {
        let name = resolve(&invocation.name);
        let logic = match table.iter().find(|(n, _, _)| *n == name) {
            Some((_, _, logic)) => logic,
            None => {
                whole = false;
                skipped.push(format!(
                    "{{\"macro\":{},\"extent\":{}}}",
                    string(&invocation.name),
                    range(invocation.extent.0, invocation.extent.1)
                ));
                continue;
            }
        };
        // The runtime's handover of the same invocation: the same name's
        // so many-th in the file.
        let index = seen
            .iter()
            .filter(|(n, k)| *n == invocation.name && *k == invocation.kind)
            .count();
        seen.push((invocation.name.clone(), invocation.kind));
        let theirs = fixture
            .invocations(runtime_kind(invocation.kind), &invocation.name)
            .ok()
            .and_then(|mut calls| (index < calls.len()).then(|| calls.swap_remove(index)));
        let (json, expansion) = run(&invocation, theirs.as_ref(), logic);
        runs.push(json);
        match (theirs, expansion) {
            (Some(call), Some(expansion)) => expansions.push((call, expansion)),
            _ => whole = false,
        }
    }
    let rendered = if whole {
        rendering(&fixture, &expansions)
    } else {
        "null".to_owned()
    };
    format!(
        "{{\"case\":{},\"inside_compiler_only\":[{}],\"invocations\":[{}],\"rendered\":{}}}",
        string(&dir.file_name().unwrap().to_string_lossy()),
        skipped.join(","),
        runs.join(","),
        rendered
    )
}

fn runtime_kind(kind: Kind) -> test::MacroKind {
    match kind {
        Kind::FunctionLike => test::MacroKind::FunctionLike,
        Kind::Derive => test::MacroKind::Derive,
        Kind::Attribute => test::MacroKind::Attribute,
    }
}

/// What rustc prints for the case, as the runtime renders it for the
/// toolchain of `E2E_ORACLE_TOOLCHAIN` (`msrv`, `stable`, `nightly`) in
/// trybuild's form, as JSON: `{"text": ..}`, or `{"unrenderable": ..}`
/// where it says it cannot.
fn rendering(fixture: &test::Fixture, runs: &[(test::Invocation, Expansion)]) -> String {
    let toolchain = match std::env::var("E2E_ORACLE_TOOLCHAIN").as_deref() {
        Ok("msrv") => test::Toolchain::Rust163,
        Ok("nightly") => test::Toolchain::Nightly,
        _ => test::Toolchain::Stable,
    };
    let runs: Vec<(&test::Invocation, &Expansion)> = runs
        .iter()
        .map(|(call, expansion)| (call, expansion))
        .collect();
    match test::render(fixture, &runs, toolchain, test::Form::Trybuild) {
        Ok(text) => format!("{{\"text\":{}}}", string(&text)),
        Err(why) => format!("{{\"unrenderable\":{}}}", string(&why.to_string())),
    }
}

/// The names a case imports the crate's macros under, `NAME as ALIAS`:
/// (alias, name).
fn aliases(source: &str, table: &[(&'static str, Kind, Logic)]) -> Vec<(String, String)> {
    let mut found = Vec::new();
    for (name, _, _) in table {
        let pattern = format!("{} as ", name);
        for (at, _) in source.match_indices(&pattern) {
            let before = source[..at].chars().next_back();
            if before.map_or(false, |c| c.is_alphanumeric() || c == '_') {
                continue;
            }
            let alias: String = source[at + pattern.len()..]
                .chars()
                .take_while(|c| c.is_alphanumeric() || *c == '_')
                .collect();
            if !alias.is_empty() {
                found.push((alias, (*name).to_owned()));
            }
        }
    }
    found
}

/// The JSON line of the case in `dir`, from a process of its own: a macro
/// that stops the compiler's process (an abort while unwinding) stops only
/// that one, and that is what the case reports.
fn case_in_child(dir: &Path) -> String {
    let output = std::process::Command::new(std::env::current_exe().unwrap())
        .args([
            "--exact",
            "oracle::oracle",
            "--nocapture",
            "--test-threads=1",
        ])
        .env("E2E_ORACLE_CHILD", dir)
        .envs(case_environment(dir))
        .output()
        .expect("the test binary runs again");
    let stdout = String::from_utf8_lossy(&output.stdout);
    if let Some(line) = stdout
        .lines()
        .find_map(|line| line.split_once(CHILD_MARK).map(|(_, json)| json))
    {
        return line.to_owned();
    }
    let stderr = String::from_utf8_lossy(&output.stderr);
    let last: Vec<&str> = stderr.lines().filter(|l| !l.trim().is_empty()).collect();
    format!(
        "{{\"case\":{},\"process_stopped\":{}}}",
        string(&dir.file_name().unwrap().to_string_lossy()),
        string(&format!(
            "{}: {}",
            output.status,
            last[last.len().saturating_sub(10)..].join("\n")
        ))
    )
}

/// The variables the case builds with, from the `NAME=VALUE` lines of its
/// `env` file, as run.py reads them: the runtime reads some of them
/// (`RAVELIN2_DROPPED_WARNINGS`) in the run as in rustc.
fn case_environment(dir: &Path) -> Vec<(String, String)> {
    let text = std::fs::read_to_string(dir.join("env")).unwrap_or_default();
    text.lines()
        .filter_map(|line| line.split_once('='))
        .map(|(name, value)| (name.to_owned(), value.to_owned()))
        .collect()
}

const CHILD_MARK: &str = "oracle-case: ";

#[test]
fn oracle() {
    if let Some(dir) = std::env::var_os("E2E_ORACLE_CHILD") {
        // A panic of the logic is part of what the case reports, not noise.
        panic::set_hook(Box::new(|_| {}));
        let line = case(Path::new(&dir));
        drop(panic::take_hook());
        println!("{}{}", CHILD_MARK, line);
        return;
    }
    let cases: Vec<PathBuf> = match std::env::var("E2E_ORACLE_CASES") {
        Ok(list) => list
            .lines()
            .filter(|l| !l.is_empty())
            .map(PathBuf::from)
            .collect(),
        Err(_) => {
            let root = Path::new(env!("CARGO_MANIFEST_DIR")).join("../cases");
            let mut all: Vec<PathBuf> = std::fs::read_dir(root)
                .unwrap()
                .map(|entry| entry.unwrap().path())
                .filter(|path| path.join("src/lib.rs").exists())
                .collect();
            all.sort();
            all
        }
    };
    let lines: Vec<String> = cases.iter().map(|dir| case_in_child(dir)).collect();
    let mut text = String::new();
    writeln!(
        text,
        "{{\"inside_compiler_only\":[{}]}}",
        INSIDE_COMPILER_ONLY
            .iter()
            .map(|(name, _, why)| format!("[{},{}]", string(name), string(why)))
            .collect::<Vec<_>>()
            .join(",")
    )
    .unwrap();
    for line in &lines {
        writeln!(text, "{}", line).unwrap();
    }
    match std::env::var("E2E_ORACLE_OUT") {
        Ok(path) => std::fs::write(path, text).unwrap(),
        Err(_) => print!("{}", text),
    }
    assert!(
        lines.iter().any(|line| line.contains("\"diagnostics\":[{")),
        "no case holds an invocation that the oracle ran and saw report"
    );
}

/// The names a consumer calls the crate's macros by, from its sources: each
/// `pub fn` under `#[proc_macro]` or `#[proc_macro_attribute]`, and each
/// derive's name.
fn declared_macros() -> Vec<String> {
    let dir = Path::new(env!("CARGO_MANIFEST_DIR")).join("src");
    let mut names = Vec::new();
    let mut files: Vec<PathBuf> = std::fs::read_dir(dir)
        .unwrap()
        .map(|entry| entry.unwrap().path())
        .filter(|path| path.extension().map_or(false, |e| e == "rs"))
        .collect();
    files.sort();
    for file in files {
        let text = std::fs::read_to_string(file).unwrap();
        let mut pending: Option<Option<String>> = None;
        for line in text.lines().map(str::trim) {
            if line == "#[proc_macro]" || line == "#[proc_macro_attribute]" {
                pending = Some(None);
            } else if let Some(rest) = line.strip_prefix("#[proc_macro_derive(") {
                let name = rest.split(|c| c == ',' || c == ')').next().unwrap();
                pending = Some(Some(name.trim().to_owned()));
            } else if let Some(rest) = line.strip_prefix("pub fn ") {
                if let Some(derived) = pending.take() {
                    let name = rest.split('(').next().unwrap().to_owned();
                    names.push(derived.unwrap_or(name));
                }
            }
        }
    }
    names
}

/// Every macro of the crate is either run by the oracle or named as one
/// that only runs inside the compiler: a new macro cannot go unchecked.
#[test]
fn every_macro_is_in_a_table() {
    let table = macros();
    let declared = declared_macros();
    assert!(
        !declared.is_empty(),
        "no macro found in the crate's sources"
    );
    let missing: Vec<&String> = declared
        .iter()
        .filter(|name| {
            !table.iter().any(|(known, _, _)| known == name)
                && !INSIDE_COMPILER_ONLY
                    .iter()
                    .any(|(known, _, _)| known == name)
        })
        .collect();
    assert!(
        missing.is_empty(),
        "macros in neither macros() nor INSIDE_COMPILER_ONLY of src/oracle.rs: {:?}",
        missing
    );
}
