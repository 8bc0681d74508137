//! `errors_*!(N)` emits N errors at the literal `N`, each with its own
//! message, and returns nothing else: through `ravelin2`, and through
//! `syn::Error::combine` and `to_compile_error` as the baseline. Both take
//! the literal's span once and format the same messages.

use proc_macro::{Literal, TokenStream, TokenTree};
use ravelin::ravelin;

/// The count and the literal that holds it; the errors point at it.
fn count(input: TokenStream) -> (usize, Literal) {
    match input.into_iter().next() {
        Some(TokenTree::Literal(literal)) => {
            let count = literal.to_string().parse().expect("an unsuffixed integer");
            (count, literal)
        }
        _ => panic!("expected the number of errors to emit"),
    }
}

#[ravelin]
#[proc_macro]
pub fn errors_ravelin(input: TokenStream) -> TokenStream {
    let (count, literal) = count(input);
    let span = literal.span();
    for index in 0..count {
        ravelin2::error!(span, "error {} of {}", index, count).emit();
    }
    TokenStream::new()
}

#[proc_macro]
pub fn errors_syn(input: TokenStream) -> TokenStream {
    let (count, literal) = count(input);
    let span = proc_macro2::Span::from(literal.span());
    let mut errors: Option<syn::Error> = None;
    for index in 0..count {
        let error = syn::Error::new(span, format!("error {} of {}", index, count));
        match &mut errors {
            Some(all) => all.combine(error),
            None => errors = Some(error),
        }
    }
    errors.map_or_else(TokenStream::new, |errors| errors.to_compile_error().into())
}
