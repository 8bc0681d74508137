//! A macro of each kind and position, each reporting through ravelin2.

use proc_macro::TokenStream;
use proc_macro2::{TokenStream as TokenStream2, TokenTree};
use quote::quote;
use ravelin::ravelin;
use ravelin2::{Diagnostic, OutputPosition, SpanRange};

/// `#[derive(Describe)]` on a struct: `fn describe()`. A field named
/// `legacy` is warned about; an enum is an error, with a help.
#[ravelin]
#[proc_macro_derive(Describe)]
pub fn derive_describe(input: TokenStream) -> TokenStream {
    ravelin2::try_expand(|| describe(input.into()))
}

fn describe(input: TokenStream2) -> Result<TokenStream2, ravelin2::Error> {
    ravelin2::set_output_position(OutputPosition::Items);
    let trees: Vec<TokenTree> = input.into_iter().collect();
    let keyword = trees
        .iter()
        .position(
            |tree| matches!(tree, TokenTree::Ident(word) if word == "struct" || word == "enum"),
        )
        .expect("an item");
    let name = &trees[keyword + 1];
    ravelin2::ensure!(trees[keyword].to_string() == "struct", name,
        "`Describe` needs a struct"; help = "write `struct {} {{ .. }}`", name);
    if let Some(TokenTree::Group(fields)) = trees.last() {
        for field in fields.stream() {
            if field.to_string() == "legacy" {
                ravelin2::warning!(&field, "`legacy` is not described";
                    note = "rename it to describe it")
                .emit();
            }
        }
    }
    Ok(quote!(impl #name { pub fn describe() -> &'static str { stringify!(#name) } }))
}

/// `#[route(METHOD, ..)]` on a function: each `METHOD` is `get` or
/// `post`, once. When it fails, the function stays, so that its callers
/// show no more errors.
#[ravelin]
#[proc_macro_attribute]
pub fn route(args: TokenStream, item: TokenStream) -> TokenStream {
    ravelin2::try_expand(|| expand_route(args.into(), item.into()))
}

fn expand_route(args: TokenStream2, item: TokenStream2) -> Result<TokenStream2, ravelin2::Error> {
    ravelin2::set_output_position(OutputPosition::Items);
    ravelin2::set_fallback2(item.clone());
    let mut methods: Vec<TokenTree> = Vec::new();
    for entry in entries(args) {
        match entry.as_slice() {
            [method @ TokenTree::Ident(_)] => {
                let text = method.to_string();
                if text != "get" && text != "post" {
                    ravelin2::error!(method, "unknown method `{}`", text;
                        help = "the methods are `get` and `post`")
                    .emit();
                } else if let Some(first) = methods.iter().find(|m| m.to_string() == text) {
                    Diagnostic::error(method, format!("`{}` is given twice", text))
                        .span_note(first, "first given here")
                        .emit();
                } else {
                    methods.push(method.clone());
                }
            }
            // The whole entry, as syn's `Spanned::span` joins it: its first
            // token where the compiler cannot join spans.
            [first, .., last] => {
                let entry = first
                    .span()
                    .join(last.span())
                    .unwrap_or_else(|| first.span());
                ravelin2::error!(entry, "unknown option `{}`", first).emit();
            }
            _ => {}
        }
    }
    ravelin2::abort_if_errors();
    Ok(item)
}

/// The comma-separated entries of `args`.
fn entries(args: TokenStream2) -> Vec<Vec<TokenTree>> {
    let mut entries = vec![Vec::new()];
    for tree in args {
        match &tree {
            TokenTree::Punct(comma) if comma.as_char() == ',' => entries.push(Vec::new()),
            _ => entries.last_mut().expect("an entry").push(tree),
        }
    }
    entries
}

/// `double!(NUMBER)`: the number times two, an expression.
#[ravelin]
#[proc_macro]
pub fn double(input: TokenStream) -> TokenStream {
    ravelin2::try_expand(|| expand_double(input.into()))
}

fn expand_double(input: TokenStream2) -> Result<TokenStream2, ravelin2::Error> {
    ravelin2::set_output_position(OutputPosition::Expression);
    let mut trees = input.into_iter();
    let number = match trees.next() {
        Some(TokenTree::Literal(number)) => number,
        Some(other) => ravelin2::abort!(other, "expected a number"),
        None => {
            // The number it would take, made from text: rustc puts such a
            // token at the macro's call site.
            let zero: TokenStream2 = "0".parse().expect("a number");
            ravelin2::abort!(&zero, "`double!` needs a number"; help = "write `double!(0)` for zero")
        }
    };
    for extra in trees {
        ravelin2::error!(&extra, "unexpected `{}`", extra; help = "`double!` takes one number")
            .emit();
    }
    ravelin2::abort_if_errors();
    Ok(quote!(#number * 2))
}

/// `int!(BITS)`: the unsigned integer type of that many bits; `u16` where
/// the bits are wrong, so that its uses show no more errors.
#[ravelin]
#[proc_macro]
pub fn int(input: TokenStream) -> TokenStream {
    ravelin2::try_expand(|| expand_int(input.into()))
}

fn expand_int(input: TokenStream2) -> Result<TokenStream2, ravelin2::Error> {
    ravelin2::set_output_position(OutputPosition::Type);
    ravelin2::set_fallback2(quote!(u16));
    let bits = input.into_iter().next();
    let name = match bits.as_ref().map(ToString::to_string).as_deref() {
        Some("8") => "u8",
        Some("16") => "u16",
        Some("32") => "u32",
        Some("64") => "u64",
        _ => match bits {
            Some(bits) => ravelin2::abort!(&bits, "no type of `{}` bits", bits;
                help = "the bits are 8, 16, 32 or 64"),
            None => ravelin2::abort!(SpanRange::call_site(), "`int!` needs a number of bits"),
        },
    };
    let name = proc_macro2::Ident::new(name, proc_macro2::Span::call_site());
    Ok(quote!(#name))
}

#[cfg(test)]
mod tests;
