//! A fixture's invocations, handed over as rustc hands them to the macro.

use super::places::Source;
use super::{expand_from, Expansion, Logic};
use proc_macro2::{Delimiter, Span, TokenStream, TokenTree};
use std::fmt;
use std::path::{Path, PathBuf};
use std::rc::Rc;

/// A fixture of a UI test: a source file (`tests/ui/NAME.rs`) that calls a
/// macro, every token at its place in the file.
///
/// ```
/// use ravelin2::test::{Fixture, MacroKind};
///
/// let fixture = Fixture::from_text(
///     "tests/ui/twice.rs",
///     "fn main() {\n    let _ = percents!(50, 120);\n    let _ = percents![7];\n}\n",
/// );
/// let calls = fixture.invocations(MacroKind::FunctionLike, "percents").unwrap();
/// let inputs: Vec<String> = calls.iter().map(|call| call.input().to_string()).collect();
/// assert_eq!(inputs, ["50 , 120", "7"]);
/// ```
#[derive(Clone, Debug)]
pub struct Fixture {
    path: String,
    source: Rc<Source>,
    tokens: TokenStream,
}

impl Fixture {
    /// Reads the fixture at `path`, relative to the crate's directory
    /// (`CARGO_MANIFEST_DIR`, as `cargo test` sets it) unless absolute; its
    /// diagnostics name it by `path`, as trybuild does.
    ///
    /// # Panics
    ///
    /// When the file cannot be read, or is not valid tokens.
    #[must_use]
    pub fn read(path: &str) -> Fixture {
        let file = in_crate(path);
        let text = std::fs::read_to_string(&file).unwrap_or_else(|error| {
            panic!("cannot read the fixture {}: {}", file.display(), error)
        });
        Fixture::from_text(path, &text)
    }

    /// The fixture whose text is `text`, named by `path` in its
    /// diagnostics.
    ///
    /// # Panics
    ///
    /// When `text` is not valid tokens.
    #[must_use]
    pub fn from_text(path: &str, text: &str) -> Fixture {
        let (source, tokens) = Source::parse(text.to_owned())
            .unwrap_or_else(|error| panic!("the fixture {path} is not valid tokens: {error}"));
        Fixture {
            path: path.replace('\\', "/"),
            source: Rc::new(source),
            tokens,
        }
    }

    /// The path that its diagnostics name.
    #[must_use]
    pub fn path(&self) -> &str {
        &self.path
    }

    /// The text of the fixture.
    #[must_use]
    pub fn text(&self) -> &str {
        &self.source.text
    }

    pub(crate) fn source(&self) -> &Source {
        &self.source
    }

    /// Every invocation of the macro `name` of `kind`, in the order of the
    /// file.
    ///
    /// # Errors
    ///
    /// When the fixture holds none: the error names the fixture and the
    /// invocation it lacks.
    ///
    /// ```
    /// use ravelin2::test::{Fixture, MacroKind};
    ///
    /// let fixture = Fixture::from_text("tests/ui/none.rs", "fn main() {}\n");
    /// let error = fixture.invocations(MacroKind::Derive, "Builder").unwrap_err();
    /// assert_eq!(
    ///     error.to_string(),
    ///     "tests/ui/none.rs holds no `#[derive(Builder)]` on an item",
    /// );
    /// ```
    pub fn invocations(
        &self,
        kind: MacroKind,
        name: &str,
    ) -> Result<Vec<Invocation>, NoInvocation> {
        let mut found = Vec::new();
        match kind {
            MacroKind::FunctionLike => calls(&self.tokens, name, &mut found),
            MacroKind::Derive | MacroKind::Attribute => {
                items_under(&self.tokens, kind, name, &mut found);
            }
        }
        if found.is_empty() {
            return Err(NoInvocation {
                path: self.path.clone(),
                kind,
                name: name.to_owned(),
            });
        }
        found.sort_by_key(|found| found.order);
        Ok(found
            .into_iter()
            .map(|found| Invocation {
                kind,
                name: name.to_owned(),
                path: found.path,
                args: found.args,
                input: found.input,
                call_site: found.call_site,
                source: Rc::clone(&self.source),
            })
            .collect())
    }
}

pub(crate) fn in_crate(path: &str) -> PathBuf {
    let path = Path::new(path);
    match std::env::var_os("CARGO_MANIFEST_DIR") {
        Some(directory) if path.is_relative() => Path::new(&directory).join(path),
        _ => path.to_owned(),
    }
}

/// How rustc calls a macro, and so what it hands over.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub enum MacroKind {
    /// `#[derive(.., Name, ..)]` on an item: the item, without that
    /// attribute.
    Derive,
    /// `#[name]` or `#[name(ARGS)]` on an item: `ARGS`, and the item
    /// without the attribute.
    Attribute,
    /// `name!(..)`, `name![..]` or `name! {..}`: the tokens inside.
    FunctionLike,
}

impl MacroKind {
    /// What rustc calls it in its notes: `derive macro`, `attribute
    /// macro`, `macro`.
    pub(crate) fn noun(self) -> &'static str {
        match self {
            MacroKind::Derive => "derive macro",
            MacroKind::Attribute => "attribute macro",
            MacroKind::FunctionLike => "macro",
        }
    }
}

/// One invocation of a macro in a [`Fixture`], as rustc hands it over.
#[derive(Clone, Debug)]
pub struct Invocation {
    kind: MacroKind,
    name: String,
    /// The path the call wrote, `a::name` or `name`, as rustc names the
    /// macro in its notes.
    path: String,
    args: TokenStream,
    input: TokenStream,
    // Only rendering reads it, with span locations.
    #[cfg_attr(not(feature = "span-locations"), allow(dead_code))]
    call_site: (Span, Span),
    source: Rc<Source>,
}

impl Invocation {
    /// The item of a derive or an attribute, or the tokens inside a
    /// function-like macro's delimiters.
    #[must_use]
    pub fn input(&self) -> TokenStream {
        self.input.clone()
    }

    /// What an attribute holds inside its parentheses; nothing for the
    /// other kinds.
    #[must_use]
    pub fn args(&self) -> TokenStream {
        self.args.clone()
    }

    /// How the macro is called.
    #[must_use]
    pub fn kind(&self) -> MacroKind {
        self.kind
    }

    /// The macro's name.
    #[must_use]
    pub fn name(&self) -> &str {
        &self.name
    }

    /// The path that the call wrote, as rustc names the macro in its note
    /// that an error originates in it.
    pub(crate) fn path(&self) -> &str {
        &self.path
    }

    /// The first and last spans of what rustc shows as the call site: the
    /// derive's name in `#[derive(..)]`, the whole attribute, or the whole
    /// call from its path to its closing delimiter.
    #[cfg_attr(not(feature = "span-locations"), allow(dead_code))]
    pub(crate) fn call_site(&self) -> (Span, Span) {
        self.call_site
    }

    /// [`expand`](super::expand) of `logic`, which knows the fixture's
    /// source: a span that syn or darling joined from several tokens is
    /// underlined where rustc does, at its first token. It knows the
    /// macro's kind too: a derive's warning at its call site shows on
    /// stable Rust only where the run holds a token of the fixture's, a
    /// place of its diagnostics or a tree of its output (the `impl NAME`
    /// of a derive that names the type), as rustc lints no span that a
    /// derive made.
    pub fn expand<T: Logic>(&self, logic: impl FnOnce() -> T) -> Expansion {
        expand_from(Some(Rc::clone(&self.source)), Some(self.kind), logic)
    }
}

/// A fixture that holds no invocation of the macro.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct NoInvocation {
    path: String,
    kind: MacroKind,
    name: String,
}

impl fmt::Display for NoInvocation {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self.kind {
            MacroKind::Derive => write!(
                formatter,
                "{} holds no `#[derive({})]` on an item",
                self.path, self.name
            ),
            MacroKind::Attribute => write!(
                formatter,
                "{} holds no `#[{}]` on an item",
                self.path, self.name
            ),
            MacroKind::FunctionLike => write!(
                formatter,
                "{} holds no call `{}!(..)`, `{}![..]` or `{}! {{..}}`",
                self.path, self.name, self.name, self.name
            ),
        }
    }
}

impl std::error::Error for NoInvocation {}

/// An invocation found, before it knows its fixture.
struct Found {
    /// Where it starts in the file, to keep the file's order.
    order: (usize, usize),
    path: String,
    args: TokenStream,
    input: TokenStream,
    call_site: (Span, Span),
}

fn order_of(span: Span) -> (usize, usize) {
    #[cfg(feature = "span-locations")]
    {
        let start = span.start();
        (start.line, start.column)
    }
    #[cfg(not(feature = "span-locations"))]
    {
        let _ = span;
        (0, 0)
    }
}

/// Every `name!(..)` in `tokens`, at any depth, with a path or not.
fn calls(tokens: &TokenStream, name: &str, found: &mut Vec<Found>) {
    let trees: Vec<TokenTree> = tokens.clone().into_iter().collect();
    for (index, tree) in trees.iter().enumerate() {
        if let TokenTree::Group(group) = tree {
            calls(&group.stream(), name, found);
        }
        let called = match (tree, trees.get(index + 1), trees.get(index + 2)) {
            (
                TokenTree::Ident(ident),
                Some(TokenTree::Punct(bang)),
                Some(TokenTree::Group(group)),
            ) if ident == name && bang.as_char() == '!' && group.delimiter() != Delimiter::None => {
                group
            }
            _ => continue,
        };
        let first = path_start(&trees, index);
        found.push(Found {
            order: order_of(trees[first].span()),
            path: path_text(&trees[first..=index]),
            args: TokenStream::new(),
            input: called.stream(),
            call_site: (trees[first].span(), called.span()),
        });
    }
}

/// The index where the path that ends at `index` starts: `a::b::name`
/// starts at `a`, `::name` at its `::`.
fn path_start(trees: &[TokenTree], mut index: usize) -> usize {
    loop {
        let colons = index >= 2
            && matches!((&trees[index - 1], &trees[index - 2]),
                (TokenTree::Punct(second), TokenTree::Punct(first))
                    if second.as_char() == ':' && first.as_char() == ':');
        if !colons {
            return index;
        }
        match trees.get(index.wrapping_sub(3)) {
            Some(TokenTree::Ident(_)) => index -= 3,
            _ => return index - 2,
        }
    }
}

/// A path's tokens as the source writes it, without spaces: `a::b::name`.
fn path_text(trees: &[TokenTree]) -> String {
    trees.iter().map(ToString::to_string).collect()
}

/// Every item of `tokens` under the attribute that invokes `name`, in
/// `tokens` and in every brace group in it: a module's, an impl's, a
/// function's body.
fn items_under(tokens: &TokenStream, kind: MacroKind, name: &str, found: &mut Vec<Found>) {
    let trees: Vec<TokenTree> = tokens.clone().into_iter().collect();
    let mut index = 0;
    while index < trees.len() {
        let attributes = outer_attributes(&trees, index);
        let item_start = index + 2 * attributes;
        if attributes > 0 && item_start < trees.len() {
            let end = item_end(&trees, item_start);
            for attribute in 0..attributes {
                let at = index + 2 * attribute;
                if let Some((args, call_site, path)) = invokes(&trees[at + 1], kind, name) {
                    let call_site = call_site.unwrap_or((trees[at].span(), trees[at + 1].span()));
                    let input = trees[index..at]
                        .iter()
                        .chain(&trees[at + 2..end])
                        .cloned()
                        .collect();
                    found.push(Found {
                        order: order_of(trees[at].span()),
                        path,
                        args,
                        input,
                        call_site,
                    });
                }
            }
        }
        index = if attributes > 0 {
            item_start
        } else {
            index + 1
        };
    }
    for tree in &trees {
        if let TokenTree::Group(group) = tree {
            items_under(&group.stream(), kind, name, found);
        }
    }
}

/// How many outer attributes, `#[..]`, start at `index`.
fn outer_attributes(trees: &[TokenTree], index: usize) -> usize {
    let mut count = 0;
    while let (Some(TokenTree::Punct(hash)), Some(TokenTree::Group(group))) = (
        trees.get(index + 2 * count),
        trees.get(index + 2 * count + 1),
    ) {
        if hash.as_char() != '#' || group.delimiter() != Delimiter::Bracket {
            break;
        }
        count += 1;
    }
    count
}

/// Just after the item that starts at `start`: its first `;` or brace
/// group at its own level, except that a `const`, `static`, `type` or
/// `use` item, whose braces may be part of it, ends at its `;` alone.
fn item_end(trees: &[TokenTree], start: usize) -> usize {
    let mut semicolon_only = false;
    for (index, tree) in trees.iter().enumerate().skip(start) {
        match tree {
            TokenTree::Ident(ident) if index == first_keyword(trees, start) => {
                let word = ident.to_string();
                let function_follows = matches!(trees.get(index + 1),
                    Some(TokenTree::Ident(next)) if next == "fn" || next == "unsafe");
                semicolon_only = matches!(word.as_str(), "const" | "static" | "type" | "use")
                    && !function_follows;
            }
            TokenTree::Punct(punct) if punct.as_char() == ';' => return index + 1,
            TokenTree::Group(group) if group.delimiter() == Delimiter::Brace && !semicolon_only => {
                return index + 1;
            }
            _ => {}
        }
    }
    trees.len()
}

/// The index of the item's first word after its visibility.
fn first_keyword(trees: &[TokenTree], start: usize) -> usize {
    match (trees.get(start), trees.get(start + 1)) {
        (Some(TokenTree::Ident(word)), Some(TokenTree::Group(group)))
            if word == "pub" && group.delimiter() == Delimiter::Parenthesis =>
        {
            start + 2
        }
        (Some(TokenTree::Ident(word)), _) if word == "pub" => start + 1,
        _ => start,
    }
}

/// Whether the attribute `[..]` invokes `name` as `kind`: what an
/// attribute holds in its parentheses, and, for a derive, the spans of its
/// name in the list, which rustc shows as the call site.
#[allow(clippy::type_complexity)]
fn invokes(
    attribute: &TokenTree,
    kind: MacroKind,
    name: &str,
) -> Option<(TokenStream, Option<(Span, Span)>, String)> {
    let attribute = match attribute {
        TokenTree::Group(group) => group.stream(),
        _ => return None,
    };
    let trees: Vec<TokenTree> = attribute.into_iter().collect();
    // The path of the attribute: up to its arguments.
    let path_end = trees
        .iter()
        .position(|tree| {
            !matches!(tree, TokenTree::Ident(_) | TokenTree::Punct(_))
                || matches!(tree, TokenTree::Punct(p) if p.as_char() == '=')
        })
        .unwrap_or(trees.len());
    let last = match path_end.checked_sub(1).map(|index| &trees[index]) {
        Some(TokenTree::Ident(last)) => last.to_string(),
        _ => return None,
    };
    let args = match trees.get(path_end) {
        Some(TokenTree::Group(group)) if group.delimiter() == Delimiter::Parenthesis => {
            Some(group.stream())
        }
        _ => None,
    };
    match kind {
        MacroKind::Attribute if last == name => Some((
            args.unwrap_or_default(),
            None,
            path_text(&trees[..path_end]),
        )),
        MacroKind::Derive if last == "derive" && path_end == 1 => {
            let derived: Vec<TokenTree> = args?.into_iter().collect();
            let mut segment_start = 0;
            for (index, tree) in derived.iter().enumerate() {
                let ends = matches!(derived.get(index + 1), None | Some(TokenTree::Punct(_)))
                    && !matches!(derived.get(index + 1),
                        Some(TokenTree::Punct(colon)) if colon.as_char() == ':');
                if let TokenTree::Punct(comma) = tree {
                    if comma.as_char() == ',' {
                        segment_start = index + 1;
                    }
                    continue;
                }
                if ends && matches!(tree, TokenTree::Ident(ident) if ident == name) {
                    let first = derived[segment_start].span();
                    return Some((
                        TokenStream::new(),
                        Some((first, tree.span())),
                        path_text(&derived[segment_start..=index]),
                    ));
                }
            }
            None
        }
        _ => None,
    }
}
