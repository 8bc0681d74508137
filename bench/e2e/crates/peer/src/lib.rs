//! A Rust-only attribute that does what `#[ravelin]` does, written the usual
//! way with proc-macro2 and quote: the peer the benchmark measures against.

use proc_macro2::{Delimiter, Group, Span, TokenStream, TokenTree};
use quote::{quote, quote_spanned};

#[proc_macro_attribute]
pub fn peer(args: proc_macro::TokenStream, item: proc_macro::TokenStream) -> proc_macro::TokenStream {
    let item = TokenStream::from(item);
    match expand(args.into(), item.clone()) {
        Ok(tokens) => tokens.into(),
        Err((span, message)) => {
            let error = quote_spanned!(span=> compile_error! { #message });
            quote!(#error #item).into()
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

fn settings(args: TokenStream) -> Result<Settings, Error> {
    let mut settings = Settings::default();
    let mut trees = args.into_iter().peekable();
    while let Some(tree) = trees.next() {
        let ident = match tree {
            TokenTree::Ident(ident) => ident,
            other => return Err((other.span(), "expected identifier".to_string())),
        };
        match ident.to_string().as_str() {
            "allow_not_macro" => settings.allow_not_macro = true,
            "assert_unwind_safe" => settings.assert_unwind_safe = true,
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
            Some(TokenTree::Punct(punct)) if punct.as_char() == ',' => {}
            Some(other) => return Err((other.span(), "expected `,`".to_string())),
        }
    }
    Ok(settings)
}

/// The attribute's name, for `#[name]`, `#[name(...)]` and `#[path::name]`.
fn attribute_name(group: &Group) -> Option<String> {
    let mut last = None;
    for tree in group.stream() {
        match tree {
            TokenTree::Ident(ident) => last = Some(ident.to_string()),
            TokenTree::Punct(punct) if punct.as_char() == ':' => {}
            _ => break,
        }
    }
    last
}

fn expand(args: TokenStream, item: TokenStream) -> Result<TokenStream, Error> {
    let mut settings = settings(args)?;
    let mut trees: Vec<TokenTree> = item.into_iter().collect();
    let mut is_macro = false;
    let mut is_fn = false;
    for pair in trees.windows(2) {
        match (&pair[0], &pair[1]) {
            (TokenTree::Punct(hash), TokenTree::Group(group))
                if hash.as_char() == '#' && group.delimiter() == Delimiter::Bracket =>
            {
                match attribute_name(group).as_deref() {
                    Some("proc_macro" | "proc_macro_derive" | "proc_macro_attribute") => is_macro = true,
                    Some("proc_macro_hack") => settings.proc_macro_hack = true,
                    _ => {}
                }
            }
            (TokenTree::Ident(ident), _) if ident == "fn" => is_fn = true,
            _ => {}
        }
    }
    let body = match trees.pop() {
        Some(TokenTree::Group(body)) if is_fn && body.delimiter() == Delimiter::Brace => body,
        _ => return Err((Span::call_site(), "`#[peer]` can be applied only to functions".to_string())),
    };
    if !is_macro && !settings.allow_not_macro && !settings.proc_macro_hack {
        return Err((
            Span::call_site(),
            "#[peer] attribute can be used only with procedural macros".to_string(),
        ));
    }
    #[cfg(peer_mixed_site)]
    let span = Span::mixed_site();
    #[cfg(not(peer_mixed_site))]
    let span = Span::call_site();
    let closure = quote_spanned!(span=> || #body);
    let closure = if is_macro || settings.assert_unwind_safe {
        quote_spanned!(span=> ::std::panic::AssertUnwindSafe(#closure))
    } else {
        closure
    };
    let hack = settings.proc_macro_hack;
    let call = quote_spanned!(span=> ::ravelin2::entry_point(#closure, #hack));
    let mut wrapped = Group::new(Delimiter::Brace, call);
    wrapped.set_span(Span::call_site());
    trees.push(TokenTree::Group(wrapped));
    Ok(trees.into_iter().collect())
}
