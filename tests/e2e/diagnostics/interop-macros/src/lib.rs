//! Macros built on proc-macro2, syn and darling that report through
//! ravelin2's `proc-macro2`, `syn` and `darling` features. A message names
//! what it points at, so that a diagnostic at the wrong tokens shows.

extern crate proc_macro;

use darling::FromDeriveInput;
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, TokenStream, TokenTree};
use quote::{quote, ToTokens};
use ravelin::ravelin;
use ravelin2::{
    abort, error, warning, AsSpanRange, Diagnostic, Error, OrAbort, SpanRange, ToSpanRange,
};

// -- places from proc_macro2 and syn -------------------------------------------

/// `#[derive(Places)]`: for each field an error over the whole field (a
/// syn node), with a help at its type (a syn node) and a note at its name
/// (a `proc_macro2::Span`); an error over the generics, which are empty
/// (the call site) or not; an error over a `proc_macro2::TokenStream`
/// (the where clause); a warning at the name (a `proc_macro2::Ident`);
/// then an abort at the name (a `proc_macro2::Ident`,
/// by reference).
#[ravelin]
#[proc_macro_derive(Places)]
pub fn derive_places(input: TokenStream) -> TokenStream {
    ravelin2::item_output();
    let input: syn::DeriveInput = syn::parse(input).unwrap_or_abort();
    warning!(&input.ident, "a warning at `{}`", input.ident).emit();
    if let syn::Data::Struct(data) = &input.data {
        for field in &data.fields {
            let name = field
                .ident
                .as_ref()
                .expect_or_abort("a field without a name");
            error_at(field, format!("field `{}`", name))
                .span_help(&field.ty, "its type")
                .span_note(name.span(), "its name")
                .emit();
        }
    }
    error!(&input.generics, "generics of `{}`", input.ident).emit();
    if let Some(clause) = &input.generics.where_clause {
        error!(clause.to_token_stream(), "a where clause").emit();
    }
    abort!(&input.ident, "the name `{}`", input.ident)
}

/// A helper that takes any place, as the diagnostic functions do.
fn error_at<Via>(at: impl AsSpanRange<Via>, message: String) -> Diagnostic {
    error!(at, message)
}

/// A helper that takes any `ToSpanRange`, as code written before the
/// features does: it must keep compiling, and keep pointing at its tokens.
fn report_at(at: impl ToSpanRange, what: &str) {
    error!(at, "{} through a generic helper", what).emit();
}

/// `old_places!(A B)`: errors at compiler tokens, through `report_at`.
#[ravelin]
#[proc_macro]
pub fn old_places(input: TokenStream) -> TokenStream {
    for tree in input.clone() {
        report_at(&tree, &tree.to_string());
    }
    report_at(input, "the whole input");
    TokenStream::new()
}

// -- errors of syn, darling and compile_error! streams ----------------------

/// `syn_errors!(A B C D)`: one combined `syn::Error` of three messages,
/// over A to B, at C alone, and over the group D to its end; `?` passes
/// it on.
#[ravelin]
#[proc_macro]
pub fn syn_errors(input: TokenStream) -> TokenStream {
    ravelin2::try_expand(|| {
        let trees: Vec<proc_macro2::TokenTree> =
            proc_macro2::TokenStream::from(input).into_iter().collect();
        let first_two: proc_macro2::TokenStream = trees[..2].iter().cloned().collect();
        let mut error = syn::Error::new_spanned(first_two, "over the first two");
        error.combine(syn::Error::new(trees[2].span(), "at the third"));
        error.combine(syn::Error::new_spanned(&trees[3], "over the group"));
        let combined: syn::Result<()> = Err(error);
        combined?;
        Ok(TokenStream::new())
    })
}

/// `syn_expr!(EXPR)`: an expression that syn parses, or syn's error at
/// its tokens through `?`.
#[ravelin]
#[proc_macro]
pub fn syn_expr(input: TokenStream) -> TokenStream {
    ravelin2::expression_output();
    ravelin2::try_expand(|| {
        let expr: syn::Expr = syn::parse(input)?;
        Ok(quote!(#expr))
    })
}

#[derive(FromDeriveInput)]
#[darling(attributes(options), supports(struct_named))]
struct Options {
    ident: syn::Ident,
    name: String,
    #[darling(default)]
    retries: Option<u8>,
}

/// `#[derive(Configured)] #[options(name = "..", retries = N)]`: darling
/// reads the options; each of its errors comes through `?` at its own
/// place. On success, `NAME` and `RETRIES` constants.
#[ravelin]
#[proc_macro_derive(Configured, attributes(options))]
pub fn derive_configured(input: TokenStream) -> TokenStream {
    ravelin2::try_expand(|| {
        let input: syn::DeriveInput = syn::parse(input)?;
        let options = Options::from_derive_input(&input)?;
        let (ident, name, retries) = (options.ident, options.name, options.retries.unwrap_or(0));
        Ok(quote! {
            impl #ident {
                pub const NAME: &'static str = #name;
                pub const RETRIES: u8 = #retries;
            }
        })
    })
}

/// `compile_errors!(A B C D E F)`: a stream of `compile_error!`s in each
/// form, read back: syn 2's `::core::compile_error! {..}` over A to B,
/// `compile_error!(..);` with escapes at C, `std::compile_error![..]` with
/// a raw string and a trailing comma over D to E, and `core::compile_error!`
/// at F.
#[ravelin]
#[proc_macro]
pub fn compile_errors(input: TokenStream) -> TokenStream {
    let trees: Vec<TokenTree> = input.into_iter().collect();
    let spans: Vec<_> = trees.iter().map(TokenTree::span).collect();
    let mut stream = TokenStream::new();
    stream.extend(invocation(
        &["", "core"],
        spans[0],
        spans[1],
        Delimiter::Brace,
        "\"syn 2's form\"",
        false,
    ));
    stream.extend(invocation(
        &[],
        spans[2],
        spans[2],
        Delimiter::Parenthesis,
        r#""a \"quoted\" word,\na second line and \u{e9}""#,
        true,
    ));
    stream.extend(invocation(
        &["std"],
        spans[3],
        spans[4],
        Delimiter::Bracket,
        "r#\"raw \\n \"text\"\"#,",
        false,
    ));
    stream.extend(invocation(
        &["core"],
        spans[5],
        spans[5],
        Delimiter::Parenthesis,
        "\"at the last\"",
        false,
    ));
    Error::from_compile_errors(stream).emit();
    TokenStream::new()
}

/// `compile_error!` at `first` to `last`, behind the path `segments` (an
/// empty segment is a leading `::`), its arguments `arguments` as source.
fn invocation(
    segments: &[&str],
    first: proc_macro::Span,
    last: proc_macro::Span,
    delimiter: Delimiter,
    arguments: &str,
    semicolon: bool,
) -> TokenStream {
    let mut trees = Vec::new();
    for segment in segments {
        if !segment.is_empty() {
            trees.push(TokenTree::Ident(Ident::new(segment, first)));
        }
        let mut joint = Punct::new(':', Spacing::Joint);
        joint.set_span(first);
        let mut alone = Punct::new(':', Spacing::Alone);
        alone.set_span(first);
        trees.push(TokenTree::Punct(joint));
        trees.push(TokenTree::Punct(alone));
    }
    trees.push(TokenTree::Ident(Ident::new("compile_error", first)));
    let mut bang = Punct::new('!', Spacing::Alone);
    bang.set_span(first);
    trees.push(TokenTree::Punct(bang));
    let mut group = Group::new(delimiter, arguments.parse().unwrap());
    group.set_span(last);
    trees.push(TokenTree::Group(group));
    if semicolon {
        trees.push(TokenTree::Punct(Punct::new(';', Spacing::Alone)));
    }
    trees.into_iter().collect()
}

/// `not_compile_errors!()`: a stream with something other than
/// `compile_error!` in it: a panic that says so, not an error lost.
#[ravelin]
#[proc_macro]
pub fn not_compile_errors(_input: TokenStream) -> TokenStream {
    let stream: TokenStream = "compile_error!(\"kept\"); struct Dropped;".parse().unwrap();
    Error::from_compile_errors(stream).emit();
    TokenStream::new()
}

// -- stopping on a failed value -------------------------------------------------

/// `try_fn!(NAME)`: `pub fn NAME() -> u8`, through `try_expand`'s `Ok`;
/// syn's error at the input when it is not one identifier.
#[ravelin]
#[proc_macro]
pub fn try_fn(input: TokenStream) -> TokenStream {
    ravelin2::try_expand(|| {
        let name: syn::Ident = syn::parse(input)?;
        Ok(quote!(pub fn #name() -> u8 { 7 }))
    })
}

/// `expect_expr!(EXPR)`: syn's error, each message after the text given
/// to `expect_or_abort`.
#[ravelin]
#[proc_macro]
pub fn expect_expr(input: TokenStream) -> TokenStream {
    ravelin2::expression_output();
    let expr: syn::Expr = syn::parse(input).expect_or_abort("`expect_expr!` needs an expression");
    quote!(#expr).into()
}

/// `unwrap_none!()` and `expect_none!()`: `None` at the call site.
#[ravelin]
#[proc_macro]
pub fn unwrap_none(input: TokenStream) -> TokenStream {
    input.into_iter().next().unwrap_or_abort();
    TokenStream::new()
}

#[ravelin]
#[proc_macro]
pub fn expect_none(input: TokenStream) -> TokenStream {
    input
        .into_iter()
        .next()
        .expect_or_abort("`expect_none!` needs a token");
    TokenStream::new()
}

/// `literals_stop!(TREES)`: an error at each literal, and a stop with them
/// through `has_errors` and `abort_with_errors`; without a literal, `1u8`.
#[ravelin]
#[proc_macro]
pub fn literals_stop(input: TokenStream) -> TokenStream {
    ravelin2::expression_output();
    for tree in input {
        if let TokenTree::Literal(literal) = &tree {
            error!(literal, "literal `{}`", literal).emit();
        }
    }
    if ravelin2::has_errors() {
        ravelin2::abort_with_errors();
    }
    TokenTree::Literal(Literal::u8_suffixed(1)).into()
}

/// `stop_without_error!()`: `abort_with_errors` with nothing emitted, a
/// bug of the macro that must not pass as a success.
#[ravelin]
#[proc_macro]
pub fn stop_without_error(_input: TokenStream) -> TokenStream {
    ravelin2::warning!(SpanRange::call_site(), "only a warning").emit();
    ravelin2::abort_with_errors()
}

/// `empty_error!()`: `try_expand` given an `Err` that holds no error, with
/// none emitted before: a panic, not a success.
#[ravelin]
#[proc_macro]
pub fn empty_error(_input: TokenStream) -> TokenStream {
    ravelin2::try_expand(|| -> Result<TokenStream, Error> {
        Err(Error::from_compile_errors(TokenStream::new()))
    })
}
