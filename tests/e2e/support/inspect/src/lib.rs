//! `#[inspect(name)]` writes every token of the item it is given, groups
//! entered, to `$RAVELIN_E2E_RECORDS/<package>/<name>.rec`, and returns the
//! item unchanged. Placed after `#[ravelin]`, it sees what `#[ravelin]`
//! produced, as rustc hands it on. Without the variable it only passes the
//! item through.
//!
//! A record is tab-separated lines:
//!
//! ```text
//! anchor  SPAN                       the span of `name`, to locate the file
//!                                    (`call SPAN` for `compile_error!` below)
//! token   DEPTH ident   TEXT -             SPAN
//! token   DEPTH punct   CHAR joint|alone   SPAN
//! token   DEPTH literal TEXT -             SPAN
//! token   DEPTH group   ()|[]|{}|none -    SPAN OPEN CLOSE
//! ```
//!
//! `inspect_tokens! { NAME TOKENS... }` writes `NAME` and every token after
//! it in the same form, to `NAME.rec` with `NAME` as the anchor, and expands
//! to nothing: it shows tokens exactly as rustc hands them to a macro.
//!
//! SPAN is the span's `Debug` form (`#ctx bytes(lo..hi)`), followed where
//! the toolchain has the line and column API by `@line:col-line:col`.
//!
//! After an item that ends in a brace group, where a function can follow,
//! it also adds a function that binds a local variable at one span of each
//! syntax context in the item and reads it at its own call site. That only
//! resolves if each context is transparent, as that of written code and of
//! `Span::call_site()` are; a token made at `Span::mixed_site()` or
//! `Span::def_site()` fails the build there. `#[inspect(name, no_probe)]`
//! leaves the function out: a local bound at a span of a `macro_rules!`
//! expansion is hidden from other contexts by design, so an item that a
//! `macro_rules!` built from the caller's tokens and its own cannot pass it.
//!
//! `#[relay]`, `#[relay(rebuilt)]` and `#[relay(invisible)]` hand the item on
//! to the attributes after them: unchanged, with every group made anew (as
//! a parse and requote by another attribute macro does), or inside one
//! invisible group.

use proc_macro::{Delimiter, Group, Ident, Punct, Spacing, Span, TokenStream, TokenTree};
use std::fs;
use std::path::PathBuf;

/// `compile_error!{...}` for a crate that imports this one in place of the
/// built-in: records its input and the span of the invocation (`call` in
/// place of `anchor`) as `compile_error-LO.rec`, LO the invocation's first
/// byte, so that each invocation in a crate has a record of its own; then
/// expands to the built-in `compile_error!` with that input, at that span, so
/// the error stays the same. It shows the spans of the message literal, which the diagnostic
/// does not.
#[proc_macro]
pub fn compile_error(input: TokenStream) -> TokenStream {
    let mut record = format!("call\t{}\n", span_field(Span::call_site()));
    write_stream(input.clone(), 0, &mut record);
    let position = format!("{:?}", Span::call_site());
    let lo = position
        .split("bytes(")
        .nth(1)
        .and_then(|rest| rest.split("..").next())
        .unwrap_or_else(|| panic!("no byte position in the span {}", position));
    save(&format!("compile_error-{}", lo), record);
    let mut output: TokenStream = "::core::compile_error!".parse().unwrap();
    output.extend(Some(TokenTree::Group(Group::new(Delimiter::Brace, input))));
    output
}

/// `inspect_tokens! { NAME TOKENS... }`: records its whole input, `NAME`
/// included, as `NAME.rec`; expands to nothing.
#[proc_macro]
pub fn inspect_tokens(input: TokenStream) -> TokenStream {
    let name = match input.clone().into_iter().next() {
        Some(TokenTree::Ident(name)) => name,
        _ => panic!("usage: inspect_tokens! {{ NAME TOKENS... }}"),
    };
    let mut record = format!("anchor\t{}\n", span_field(name.span()));
    write_stream(input, 0, &mut record);
    save(&name.to_string(), record);
    TokenStream::new()
}

/// Writes `record` under `$RAVELIN_E2E_RECORDS/<package>/`, if it is set.
fn save(name: &str, record: String) {
    let dir = match std::env::var_os("RAVELIN_E2E_RECORDS") {
        Some(dir) => PathBuf::from(dir),
        None => return,
    };
    let package = std::env::var("CARGO_PKG_NAME").expect("cargo sets CARGO_PKG_NAME");
    let dir = dir.join(package);
    fs::create_dir_all(&dir).unwrap_or_else(|e| panic!("cannot create {:?}: {}", dir, e));
    let path = dir.join(format!("{}.rec", name));
    fs::write(&path, record).unwrap_or_else(|e| panic!("cannot write {:?}: {}", path, e));
}

#[proc_macro_attribute]
pub fn inspect(args: TokenStream, item: TokenStream) -> TokenStream {
    let args: Vec<TokenTree> = args.into_iter().collect();
    // `no_probe` for an item written inside a `macro_rules!`, whose own
    // hygiene the probe would trip over.
    let (name, probe) = match &args[..] {
        [TokenTree::Ident(name)] => (name.clone(), true),
        [TokenTree::Ident(name), TokenTree::Punct(comma), TokenTree::Ident(option)]
            if comma.as_char() == ',' && option.to_string() == "no_probe" =>
        {
            (name.clone(), false)
        }
        _ => panic!("usage: #[inspect(name)] or #[inspect(name, no_probe)]"),
    };
    let mut output = item.clone();
    let ends_in_braces = match item.clone().into_iter().last() {
        Some(TokenTree::Group(group)) => group.delimiter() == Delimiter::Brace,
        _ => false,
    };
    if ends_in_braces && probe {
        output.extend(hygiene_probe(&name, item.clone()));
    }
    let mut record = format!("anchor\t{}\n", span_field(name.span()));
    write_stream(item, 0, &mut record);
    save(&name.to_string(), record);
    output
}

/// `#[relay]`: the item unchanged; `#[relay(rebuilt)]`: every group in it
/// rebuilt from its delimiter and contents at its own span;
/// `#[relay(invisible)]`: the item inside one `None`-delimited group.
#[proc_macro_attribute]
pub fn relay(args: TokenStream, item: TokenStream) -> TokenStream {
    let args: Vec<String> = args.into_iter().map(|tree| tree.to_string()).collect();
    match args.iter().map(String::as_str).collect::<Vec<_>>()[..] {
        [] => item,
        ["rebuilt"] => rebuilt(item),
        ["invisible"] => TokenTree::Group(Group::new(Delimiter::None, item)).into(),
        _ => panic!("usage: #[relay], #[relay(rebuilt)] or #[relay(invisible)]"),
    }
}

fn rebuilt(stream: TokenStream) -> TokenStream {
    stream
        .into_iter()
        .map(|tree| match tree {
            TokenTree::Group(group) => {
                let mut new = Group::new(group.delimiter(), rebuilt(group.stream()));
                new.set_span(group.span());
                TokenTree::Group(new)
            }
            other => other,
        })
        .collect()
}

/// `fn __inspect_hygiene_NAME() { let p0 = (); let _ = p0; ... }`, each
/// binding at a span of one context of `item`, each use at the call site.
fn hygiene_probe(name: &Ident, item: TokenStream) -> TokenStream {
    let mut spans = Vec::new();
    collect_spans(item, &mut spans);
    let mut contexts: Vec<String> = Vec::new();
    let mut body = Vec::new();
    for span in spans {
        let debug = format!("{:?}", span);
        let context = debug.split(' ').next().unwrap_or("").to_string();
        if contexts.contains(&context) {
            continue;
        }
        let variable = format!("probe{}", contexts.len());
        contexts.push(context);
        let here = Span::call_site();
        body.push(TokenTree::Ident(Ident::new("let", here)));
        body.push(TokenTree::Ident(Ident::new(&variable, span)));
        body.push(TokenTree::Punct(Punct::new('=', Spacing::Alone)));
        body.push(TokenTree::Group(Group::new(
            Delimiter::Parenthesis,
            TokenStream::new(),
        )));
        body.push(TokenTree::Punct(Punct::new(';', Spacing::Alone)));
        body.push(TokenTree::Ident(Ident::new("let", here)));
        body.push(TokenTree::Ident(Ident::new("_", here)));
        body.push(TokenTree::Punct(Punct::new('=', Spacing::Alone)));
        body.push(TokenTree::Ident(Ident::new(&variable, here)));
        body.push(TokenTree::Punct(Punct::new(';', Spacing::Alone)));
    }
    let mut probe: TokenStream = format!(
        "#[allow(dead_code, non_snake_case)] fn __inspect_hygiene_{}()",
        name
    )
    .parse()
    .unwrap();
    probe.extend(Some(TokenTree::Group(Group::new(
        Delimiter::Brace,
        body.into_iter().collect(),
    ))));
    probe
}

fn collect_spans(stream: TokenStream, spans: &mut Vec<Span>) {
    for tree in stream {
        spans.push(tree.span());
        if let TokenTree::Group(group) = tree {
            spans.push(group.span_open());
            spans.push(group.span_close());
            collect_spans(group.stream(), spans);
        }
    }
}

fn write_stream(stream: TokenStream, depth: usize, out: &mut String) {
    for tree in stream {
        let line = match &tree {
            TokenTree::Ident(ident) => {
                fields(depth, "ident", &ident.to_string(), "-", &[ident.span()])
            }
            TokenTree::Punct(punct) => {
                let spacing = match punct.spacing() {
                    Spacing::Joint => "joint",
                    Spacing::Alone => "alone",
                };
                fields(
                    depth,
                    "punct",
                    &punct.as_char().to_string(),
                    spacing,
                    &[punct.span()],
                )
            }
            TokenTree::Literal(literal) => fields(
                depth,
                "literal",
                &literal.to_string(),
                "-",
                &[literal.span()],
            ),
            TokenTree::Group(group) => {
                let delimiter = match group.delimiter() {
                    Delimiter::Parenthesis => "()",
                    Delimiter::Bracket => "[]",
                    Delimiter::Brace => "{}",
                    Delimiter::None => "none",
                };
                let spans = [group.span(), group.span_open(), group.span_close()];
                fields(depth, "group", delimiter, "-", &spans)
            }
        };
        out.push_str(&line);
        if let TokenTree::Group(group) = tree {
            write_stream(group.stream(), depth + 1, out);
        }
    }
}

fn fields(depth: usize, kind: &str, text: &str, spacing: &str, spans: &[Span]) -> String {
    let mut line = format!("token\t{}\t{}\t{}\t{}", depth, kind, escape(text), spacing);
    for span in spans {
        line.push('\t');
        line.push_str(&span_field(*span));
    }
    line.push('\n');
    line
}

fn escape(text: &str) -> String {
    let mut escaped = String::with_capacity(text.len());
    for ch in text.chars() {
        match ch {
            '\\' => escaped.push_str("\\\\"),
            '\t' => escaped.push_str("\\t"),
            '\n' => escaped.push_str("\\n"),
            '\r' => escaped.push_str("\\r"),
            _ => escaped.push(ch),
        }
    }
    escaped
}

#[cfg(span_location)]
fn span_field(span: Span) -> String {
    let (start, end) = (span.start(), span.end());
    format!(
        "{:?}@{}:{}-{}:{}",
        span,
        start.line(),
        start.column(),
        end.line(),
        end.column()
    )
}

#[cfg(not(span_location))]
fn span_field(span: Span) -> String {
    format!("{:?}", span)
}
