//! The identity attribute plus the one look that finding inner attributes
//! needs: the body's first tree. proc_macro can only reach it through
//! `into_iter`, which converts the body's whole top level, so this is the
//! least that look can cost in expansion.

use proc_macro::{Delimiter, TokenStream, TokenTree};
use std::sync::atomic::{AtomicUsize, Ordering};

/// Bodies seen starting with `#`. Kept so that the look has an effect.
static STARTS_WITH_HASH: AtomicUsize = AtomicUsize::new(0);

#[proc_macro_attribute]
pub fn look(_args: TokenStream, item: TokenStream) -> TokenStream {
    if let Some(TokenTree::Group(body)) = item.clone().into_iter().last() {
        if body.delimiter() == Delimiter::Brace {
            let hash = matches!(body.stream().into_iter().next(),
                                Some(TokenTree::Punct(punct)) if punct.as_char() == '#');
            STARTS_WITH_HASH.fetch_add(hash as usize, Ordering::Relaxed);
        }
    }
    item
}
