//! Procedural macros of each kind, and helpers under each setting, built in
//! every edition. `user.rs` calls them.

use proc_macro::{Delimiter, Group, Literal, TokenStream, TokenTree};
use ravelin::ravelin;

/// `count!(...)`: how many top-level token trees it was given.
#[ravelin]
#[proc_macro]
pub fn count(input: TokenStream) -> TokenStream {
    number(input.into_iter().count())
}

/// `#[derive(Named)]`: `fn name() -> &'static str`, the type's name.
#[proc_macro_derive(Named)]
#[ravelin]
pub fn derive_named(input: TokenStream) -> TokenStream {
    let name = type_name(input);
    format!("impl {name} {{ pub fn name() -> &'static str {{ \"{name}\" }} }}")
        .parse()
        .unwrap()
}

/// `#[with_size(NAME)]`: the item, then `const NAME: usize`, the number of
/// its top-level token trees.
#[ravelin]
#[proc_macro_attribute]
pub fn with_size(args: TokenStream, item: TokenStream) -> TokenStream {
    let size = sized(item.clone(), Vec::new());
    let mut output = item;
    output.extend(format!("const {args}: usize = {size};").parse::<TokenStream>());
    output
}

/// `tree_kinds!(...)`: the kinds of its top-level trees, as a string.
#[ravelin(proc_macro_hack)]
#[proc_macro]
pub fn tree_kinds(input: TokenStream) -> TokenStream {
    kinds(input)
}

fn type_name(input: TokenStream) -> String {
    let trees: Vec<TokenTree> = input.into_iter().collect();
    let keyword = trees.iter().position(|tree| {
        matches!(tree, TokenTree::Ident(ident)
            if ["struct", "enum", "union"].contains(&ident.to_string().as_str()))
    });
    keyword
        .and_then(|index| trees.get(index + 1))
        .expect("#[derive(Named)] goes on a type")
        .to_string()
}

// A helper returns `TokenStream`, as its body becomes the closure.
#[ravelin(allow_not_macro)]
fn number(value: usize) -> TokenStream {
    TokenTree::Literal(Literal::usize_unsuffixed(value)).into()
}

// A helper that borrows mutably, with generics and a `where` clause.
#[ravelin(allow_not_macro, assert_unwind_safe)]
fn sized<T>(item: T, mut seen: Vec<TokenTree>) -> TokenStream
where
    T: IntoIterator<Item = TokenTree>,
{
    seen.extend(item);
    number(seen.len())
}

#[ravelin(proc_macro_hack)]
fn kinds(input: TokenStream) -> TokenStream {
    let kinds: Vec<&str> = input
        .into_iter()
        .map(|tree| match tree {
            TokenTree::Group(group) if group.delimiter() == Delimiter::Brace => "brace",
            TokenTree::Group(_) => "group",
            TokenTree::Ident(_) => "ident",
            TokenTree::Punct(_) => "punct",
            TokenTree::Literal(_) => "literal",
        })
        .collect();
    let text = Literal::string(&kinds.join(" "));
    TokenTree::Group(Group::new(
        Delimiter::Parenthesis,
        TokenTree::Literal(text).into(),
    ))
    .into()
}
