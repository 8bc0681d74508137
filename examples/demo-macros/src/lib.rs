//! Three procedural macros, one of each kind, whose entry functions use
//! `#[ravelin]` and report misuse through `ravelin2`. `examples/demo` calls
//! them.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Literal, TokenStream, TokenTree};
use ravelin::ravelin;
use ravelin2::{abort, error, SpanRange};

/// `count_trees!(...)`: how many top-level token trees it was given, as a
/// `usize` literal.
#[ravelin]
#[proc_macro]
pub fn count_trees(input: TokenStream) -> TokenStream {
    let count = input.into_iter().count();
    TokenTree::Literal(Literal::usize_suffixed(count)).into()
}

/// `#[derive(Describe)]`: an associated `fn describe() -> &'static str`
/// that says what the type is, for example `"struct Point"`.
#[ravelin]
#[proc_macro_derive(Describe)]
pub fn derive_describe(input: TokenStream) -> TokenStream {
    let mut trees = input.into_iter();
    let kind = trees.by_ref().find_map(|tree| match tree {
        TokenTree::Ident(ident) if ["struct", "enum", "union"].contains(&&*ident.to_string()) => {
            Some(ident.to_string())
        }
        _ => None,
    });
    let (kind, name) = match (kind, trees.next()) {
        (Some(kind), Some(TokenTree::Ident(name))) => (kind, name),
        _ => abort!(
            SpanRange::call_site(),
            "`Describe` needs a struct, enum or union"
        ),
    };
    let description = format!("{} {}", kind, name);
    let code = format!("impl {name} {{ pub fn describe() -> &'static str {{ {description:?} }} }}");
    code.parse().unwrap()
}

/// `#[traced]`: the function prints its name each time it is called.
///
/// Misuse is reported at the user's tokens: each argument is an error, and
/// an item that is not a function stops the macro. Either way the item comes
/// back as written, so the rest of the crate still finds it.
#[ravelin]
#[proc_macro_attribute]
pub fn traced(args: TokenStream, item: TokenStream) -> TokenStream {
    ravelin2::set_fallback(item.clone());
    for tree in args {
        if let TokenTree::Punct(punct) = &tree {
            if punct.as_char() == ',' {
                continue;
            }
        }
        error!(&tree, "`#[traced]` takes no arguments, found `{}`", tree)
            .help("write `#[traced]` alone")
            .emit();
    }
    ravelin2::abort_if_errors();
    let mut trees: Vec<TokenTree> = item.into_iter().collect();
    let name = trees.windows(2).find_map(|pair| match pair {
        [TokenTree::Ident(keyword), TokenTree::Ident(name)] if keyword.to_string() == "fn" => {
            Some(name.to_string())
        }
        _ => None,
    });
    let body = trees.iter().rposition(
        |tree| matches!(tree, TokenTree::Group(group) if group.delimiter() == Delimiter::Brace),
    );
    let (name, body) = match (name, body) {
        (Some(name), Some(body)) => (name, body),
        _ => abort!(SpanRange::call_site(), "`#[traced]` goes on a function"),
    };
    let old_body = match &trees[body] {
        TokenTree::Group(group) => group.clone(),
        _ => unreachable!(),
    };
    let mut new_body: TokenStream = format!("println!(\"[traced] calling {}\");", name)
        .parse()
        .unwrap();
    new_body.extend(old_body.stream());
    let mut group = Group::new(Delimiter::Brace, new_body);
    group.set_span(old_body.span());
    trees[body] = TokenTree::Group(group);
    trees.into_iter().collect()
}
