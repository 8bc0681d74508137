//! What `#[ravelin]` does, written in plain Rust straight on proc_macro with
//! no crates: the same checks, the body taken as the item's last tree (looked
//! through invisible groups), the body's inner attributes hoisted in front of
//! the call, and the same output token for token. The benchmark measures
//! `#[ravelin]` against it.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

#[proc_macro_attribute]
pub fn plain(args: TokenStream, item: TokenStream) -> TokenStream {
    match expand(args, item.clone()) {
        Ok(output) => output,
        Err((span, message)) => {
            let mut output = item;
            output.extend(compile_error(span, &message));
            output
        }
    }
}

type Error = (Span, String);

#[derive(Default)]
struct Settings {
    allow_not_macro: bool,
    assert_unwind_safe: bool,
    proc_macro_hack: bool,
}

const NOT_A_FUNCTION: &str = "`#[ravelin]` can be applied only to functions";
const NOT_A_MACRO: &str = "#[ravelin] attribute can be used only with procedural macros\n\
    \n  = hint: if you are really sure that #[ravelin] should be applied to this exact function, \
    use #[ravelin(allow_not_macro)]\n";

fn expand(args: TokenStream, item: TokenStream) -> Result<TokenStream, Error> {
    let mut trees: Vec<TokenTree> = item.into_iter().collect();
    // The item first, so that its error wins over one in the arguments.
    let attribute_names = attribute_names(&trees)?;
    let body = match trees.pop().map(look_through_invisible) {
        Some(TokenTree::Group(body)) if body.delimiter() == Delimiter::Brace => body,
        _ => return Err((Span::call_site(), NOT_A_FUNCTION.to_string())),
    };
    let mut settings = settings(args)?;
    let is_macro = attribute_names.iter().any(|name| {
        matches!(
            name.as_str(),
            "proc_macro" | "proc_macro_derive" | "proc_macro_attribute"
        )
    });
    settings.assert_unwind_safe |= is_macro;
    settings.proc_macro_hack |= attribute_names.iter().any(|name| name == "proc_macro_hack");
    settings.allow_not_macro |= settings.proc_macro_hack;
    if !settings.allow_not_macro && !is_macro {
        return Err((Span::call_site(), NOT_A_MACRO.to_string()));
    }

    let (inner_attributes, block) = split_inner_attributes(body);
    let mut closure = vec![
        punct('|', Spacing::Joint),
        punct('|', Spacing::Alone),
        block,
    ];
    if settings.assert_unwind_safe {
        let mut wrapped = path(&["std", "panic", "AssertUnwindSafe"]);
        wrapped.push(group(Delimiter::Parenthesis, closure));
        closure = wrapped;
    }
    closure.push(punct(',', Spacing::Alone));
    let flag = if settings.proc_macro_hack {
        "true"
    } else {
        "false"
    };
    closure.push(TokenTree::Ident(Ident::new(flag, Span::call_site())));
    let mut contents = inner_attributes;
    contents.extend(path(&["ravelin2", "entry_point"]));
    contents.push(group(Delimiter::Parenthesis, closure));
    trees.push(group(Delimiter::Brace, contents));
    Ok(trees.into_iter().collect())
}

/// The first identifier of each leading `#[...]`, or `None` for one that has
/// none; an error where `#` is not followed by brackets.
fn attribute_names(trees: &[TokenTree]) -> Result<Vec<String>, Error> {
    let mut names = Vec::new();
    let mut index = 0;
    while let Some(TokenTree::Punct(pound)) = trees.get(index) {
        if pound.as_char() != '#' {
            break;
        }
        match trees.get(index + 1) {
            Some(TokenTree::Group(brackets)) if brackets.delimiter() == Delimiter::Bracket => {
                if let Some(TokenTree::Ident(ident)) = first_visible_tree(brackets.stream()) {
                    names.push(ident.to_string());
                }
            }
            other => {
                let span = other.map_or_else(Span::call_site, TokenTree::span);
                return Err((span, "expected `[`".to_string()));
            }
        }
        index += 2;
    }
    Ok(names)
}

fn is_invisible(tree: &TokenTree) -> bool {
    matches!(tree, TokenTree::Group(group) if group.delimiter() == Delimiter::None)
}

/// The tree itself, or what an invisible group around exactly one tree holds.
fn look_through_invisible(mut tree: TokenTree) -> TokenTree {
    while let TokenTree::Group(group) = &tree {
        if group.delimiter() != Delimiter::None {
            break;
        }
        let mut inner = group.stream().into_iter();
        match (inner.next(), inner.next()) {
            (Some(only), None) => tree = only,
            _ => break,
        }
    }
    tree
}

/// The first tree of `stream` that is not an invisible group, looking into them.
fn first_visible_tree(stream: TokenStream) -> Option<TokenTree> {
    for tree in stream {
        match tree {
            TokenTree::Group(group) if group.delimiter() == Delimiter::None => {
                if let Some(tree) = first_visible_tree(group.stream()) {
                    return Some(tree);
                }
            }
            tree => return Some(tree),
        }
    }
    None
}

fn settings(args: TokenStream) -> Result<Settings, Error> {
    let mut settings = Settings::default();
    let mut flat = Vec::new();
    flatten_invisible(args, &mut flat);
    let mut trees = flat.into_iter();
    while let Some(tree) = trees.next() {
        let ident = match tree {
            TokenTree::Ident(ident) => ident,
            other => return Err((other.span(), "expected identifier".to_string())),
        };
        match ident.to_string().as_str() {
            "assert_unwind_safe" => settings.assert_unwind_safe = true,
            "allow_not_macro" => settings.allow_not_macro = true,
            "proc_macro_hack" => settings.proc_macro_hack = true,
            name => {
                let message = format!(
                    "unknown setting `{}`, expected one of `assert_unwind_safe`, `allow_not_macro`, `proc_macro_hack`",
                    name
                );
                return Err((ident.span(), message));
            }
        }
        match trees.next() {
            None => break,
            Some(TokenTree::Punct(comma)) if comma.as_char() == ',' => {}
            Some(other) => return Err((other.span(), "expected `,`".to_string())),
        }
    }
    Ok(settings)
}

fn flatten_invisible(stream: TokenStream, flat: &mut Vec<TokenTree>) {
    for tree in stream {
        match tree {
            TokenTree::Group(group) if group.delimiter() == Delimiter::None => {
                flatten_invisible(group.stream(), flat)
            }
            tree => flat.push(tree),
        }
    }
}

/// The body's leading inner attributes, and the block that goes into the
/// closure: the body itself when it has none. Only the trees up to the first
/// that is not part of an inner attribute are read one by one.
fn split_inner_attributes(body: Group) -> (Vec<TokenTree>, TokenTree) {
    let mut trees = body.stream().into_iter();
    let mut head = Vec::new();
    // How many trees of `head` make whole inner attributes, `# ! [...]`.
    let mut end = 0;
    for tree in &mut trees {
        let fits = match (head.len() - end, &tree) {
            (0, TokenTree::Punct(pound)) => pound.as_char() == '#',
            (1, TokenTree::Punct(bang)) => bang.as_char() == '!',
            (2, TokenTree::Group(brackets)) => brackets.delimiter() == Delimiter::Bracket,
            _ => false,
        };
        head.push(tree);
        if !fits {
            break;
        }
        if head.len() - end == 3 {
            end += 3;
        }
    }
    if end == 0 {
        return (Vec::new(), TokenTree::Group(body));
    }
    let rest: Vec<TokenTree> = head.split_off(end).into_iter().chain(trees).collect();
    // A new group holds its trees one by one, and the compiler would parse an
    // invisible group among them as if it were not there; such a body stays
    // whole, as the tail of a block of its own.
    if rest.iter().any(is_invisible) {
        return (head, group(Delimiter::Brace, vec![TokenTree::Group(body)]));
    }
    let mut block = Group::new(Delimiter::Brace, rest.into_iter().collect());
    block.set_span(body.span());
    (head, TokenTree::Group(block))
}

fn path(names: &[&str]) -> Vec<TokenTree> {
    let mut trees = Vec::new();
    for name in names {
        trees.push(punct(':', Spacing::Joint));
        trees.push(punct(':', Spacing::Alone));
        trees.push(TokenTree::Ident(Ident::new(name, Span::call_site())));
    }
    trees
}

fn punct(ch: char, spacing: Spacing) -> TokenTree {
    TokenTree::Punct(Punct::new(ch, spacing))
}

fn group(delimiter: Delimiter, trees: Vec<TokenTree>) -> TokenTree {
    TokenTree::Group(Group::new(delimiter, trees.into_iter().collect()))
}

fn compile_error(span: Span, message: &str) -> TokenStream {
    let mut text = Literal::string(message);
    text.set_span(span);
    let mut bang = Punct::new('!', Spacing::Alone);
    bang.set_span(span);
    let mut braces = Group::new(Delimiter::Brace, TokenTree::Literal(text).into());
    braces.set_span(span);
    let trees = vec![
        TokenTree::Ident(Ident::new("compile_error", span)),
        TokenTree::Punct(bang),
        TokenTree::Group(braces),
    ];
    trees.into_iter().collect()
}
