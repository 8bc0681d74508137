//! `#[ravelin]`'s rewrite and nothing else, written straight on proc_macro:
//! the least any attribute that emits this output can cost in expansion.

use proc_macro::{Delimiter, Group, Ident, Punct, Spacing, Span, TokenStream, TokenTree};

#[proc_macro_attribute]
pub fn rewrite(_args: TokenStream, item: TokenStream) -> TokenStream {
    let mut trees: Vec<TokenTree> = item.into_iter().collect();
    let body = trees.pop().expect("an item with a body");
    // ::ravelin2::entry_point(::std::panic::AssertUnwindSafe(|| BODY), false)
    let closure = vec![punct('|', Spacing::Joint), punct('|', Spacing::Alone), body];
    let mut wrapped = path(&["std", "panic", "AssertUnwindSafe"]);
    wrapped.push(group(Delimiter::Parenthesis, closure));
    wrapped.push(punct(',', Spacing::Alone));
    wrapped.push(TokenTree::Ident(Ident::new("false", Span::call_site())));
    let mut call = path(&["ravelin2", "entry_point"]);
    call.push(group(Delimiter::Parenthesis, wrapped));
    trees.push(group(Delimiter::Brace, call));
    trees.into_iter().collect()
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
