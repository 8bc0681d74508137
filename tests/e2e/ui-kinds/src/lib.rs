//! A macro of each kind and position, each reporting through ravelin2.

use proc_macro::TokenStream;
use proc_macro2::{TokenStream as TokenStream2, TokenTree};
use quote::quote;
use ravelin::ravelin;
use ravelin2::{OutputPosition, SpanRange};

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

/// `#[route(METHOD)]` on a function: `METHOD` is `get` or `post`. When it
/// fails, the function stays, so that its callers show no more errors.
#[ravelin]
#[proc_macro_attribute]
pub fn route(args: TokenStream, item: TokenStream) -> TokenStream {
    ravelin2::try_expand(|| expand_route(args.into(), item.into()))
}

fn expand_route(args: TokenStream2, item: TokenStream2) -> Result<TokenStream2, ravelin2::Error> {
    ravelin2::set_output_position(OutputPosition::Items);
    ravelin2::set_fallback2(item.clone());
    for arg in args {
        if matches!(&arg, TokenTree::Punct(comma) if comma.as_char() == ',') {
            continue;
        }
        let text = arg.to_string();
        ravelin2::ensure!(text == "get" || text == "post", &arg, "unknown method `{}`", text;
            help = "the methods are `get` and `post`");
    }
    Ok(item)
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
        None => ravelin2::abort!(SpanRange::call_site(), "`double!` needs a number"),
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
