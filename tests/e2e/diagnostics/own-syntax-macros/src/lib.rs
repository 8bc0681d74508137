//! A macro crate with a syntax type of its own that is both a place
//! (`ToSpanRange`) and `quote::ToTokens`, built on ravelin2's default
//! features. It must build the same when another crate of the build turns
//! on ravelin2's `proc-macro2`, which cargo unifies.

extern crate proc_macro;

use proc_macro::{TokenStream, TokenTree};
use quote::quote;
use ravelin::ravelin;
use ravelin2::{error, warning, Diagnostic, OutputPosition, SpanRange, ToSpanRange};

/// A name of the input.
struct Name {
    ident: proc_macro::Ident,
}

impl ToSpanRange for Name {
    fn span_range(&self) -> SpanRange {
        self.ident.span_range()
    }
}

impl quote::ToTokens for Name {
    fn to_tokens(&self, tokens: &mut proc_macro2::TokenStream) {
        let tree = TokenStream::from(TokenTree::Ident(self.ident.clone()));
        tokens.extend(proc_macro2::TokenStream::from(tree));
    }
}

/// `own_names!(NAMES)`: `NAMES`, a `&[&str]` of them; an error at each
/// name that starts in upper case, with a help at the first name, and a
/// warning at a name `old`, each place a `&Name`.
#[ravelin]
#[proc_macro]
pub fn own_names(input: TokenStream) -> TokenStream {
    ravelin2::set_output_position(OutputPosition::Items);
    let names: Vec<Name> = input
        .into_iter()
        .filter_map(|tree| match tree {
            TokenTree::Ident(ident) => Some(Name { ident }),
            _ => None,
        })
        .collect();
    for name in &names {
        let text = name.ident.to_string();
        if text.starts_with(char::is_uppercase) {
            Diagnostic::error(name, format!("`{}` starts in upper case", text))
                .span_help(&names[0], "the first name")
                .emit();
        }
        if text == "old" {
            warning!(name, "`old` is deprecated").emit();
        }
    }
    if names.is_empty() {
        error!(SpanRange::call_site(), "`own_names!` needs names").emit();
    }
    let texts = names.iter().map(|name| name.ident.to_string());
    quote!(pub const NAMES: &[&str] = &[#(#texts),*];).into()
}
