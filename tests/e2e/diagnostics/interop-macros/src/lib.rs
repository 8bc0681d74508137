//! Macros built on proc-macro2, syn and darling that report through
//! ravelin2's `proc-macro2`, `syn-1` and `darling-0_14` features. A message names
//! what it points at, so that a diagnostic at the wrong tokens shows.

extern crate proc_macro;

use darling::util::{Flag, IdentString, SpannedValue};
use darling::FromDeriveInput;
use proc_macro::TokenStream;
use proc_macro2::{
    Delimiter, Group, Ident, Literal, Punct, Spacing, TokenStream as TokenStream2,
    TokenTree as TokenTree2,
};
use quote::{quote, ToTokens};
use ravelin::ravelin;
use ravelin2::{abort, error, warning, Diagnostic, Error, OutputPosition, SpanRange, ToSpanRange};

// -- places from proc_macro2 and syn -------------------------------------------

/// `#[derive(Places)]`: for each field an error over the whole field (a
/// syn node), with a help at its type (a syn node) and a note at its name
/// (a `proc_macro2::Span`); an error over the generics, which are empty
/// (the call site) or not; an error over a `proc_macro2::TokenStream`
/// (the where clause); a warning at the name (a `proc_macro2::Ident`);
/// then an abort at the name (a `proc_macro2::Ident`, by reference).
#[ravelin]
#[proc_macro_derive(Places)]
pub fn derive_places(input: TokenStream) -> TokenStream {
    derive_places_logic(input.into()).into()
}

fn derive_places_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(OutputPosition::Items);
    // The body always stops: its `Ok` type is named.
    ravelin2::try_expand2(|| -> Result<TokenStream2, Error> {
        let input: syn::DeriveInput = syn::parse2(input)?;
        warning!(&input.ident, "a warning at `{}`", input.ident).emit();
        if let syn::Data::Struct(data) = &input.data {
            for field in &data.fields {
                let name = match &field.ident {
                    Some(name) => name,
                    None => abort!(SpanRange::of_tokens(field), "a field without a name"),
                };
                error_at(SpanRange::of_tokens(field), format!("field `{}`", name))
                    .span_help(SpanRange::of_tokens(&field.ty), "its type")
                    .span_note(name.span(), "its name")
                    .emit();
            }
        }
        error!(
            SpanRange::of_tokens(&input.generics),
            "generics of `{}`", input.ident
        )
        .emit();
        if let Some(clause) = &input.generics.where_clause {
            error!(clause.to_token_stream(), "a where clause").emit();
        }
        abort!(&input.ident, "the name `{}`", input.ident)
    })
}

/// A helper that takes any place, as the diagnostic functions do.
fn error_at(at: impl ToSpanRange, message: String) -> Diagnostic {
    error!(at, message)
}

/// A helper that takes any `ToSpanRange`: it takes compiler tokens and
/// proc_macro2's alike, and points at their tokens.
fn report_at(at: impl ToSpanRange, what: &str) {
    error!(at, "{} through a generic helper", what).emit();
}

/// `old_places!(A B)`: errors at compiler tokens, through `report_at`,
/// then at the first tree as a `proc_macro2::TokenTree` and over the whole
/// input as a `proc_macro2::TokenStream`.
#[ravelin]
#[proc_macro]
pub fn old_places(input: TokenStream) -> TokenStream {
    for tree in input.clone() {
        report_at(&tree, &tree.to_string());
    }
    report_at(input.clone(), "the whole input");
    let tokens = proc_macro2::TokenStream::from(input);
    if let Some(first) = tokens.clone().into_iter().next() {
        report_at(&first, "a proc_macro2 tree");
    }
    report_at(&tokens, "a proc_macro2 stream");
    TokenStream::new()
}

// -- darling's places ----------------------------------------------------------

#[derive(FromDeriveInput)]
#[darling(attributes(flagged))]
struct Flagged {
    optional: Flag,
    label: Option<SpannedValue<String>>,
    alias: Option<IdentString>,
}

/// `#[derive(Flagged)] #[flagged(optional, label = "..", alias = name)]`:
/// a warning at darling's `Flag` when it is set, an error at the label's
/// `SpannedValue` and at the alias's `IdentString`.
#[ravelin]
#[proc_macro_derive(Flagged, attributes(flagged))]
pub fn derive_flagged(input: TokenStream) -> TokenStream {
    derive_flagged_logic(input.into()).into()
}

fn derive_flagged_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(OutputPosition::Items);
    ravelin2::try_expand2(|| {
        let input: syn::DeriveInput = syn::parse2(input)?;
        let options = Flagged::from_derive_input(&input)?;
        if options.optional.is_present() {
            warning!(&options.optional, "`optional` is the default").emit();
        }
        if let Some(label) = &options.label {
            error!(label, "label `{}`", label.as_str()).emit();
        }
        if let Some(alias) = &options.alias {
            error!(alias, "alias `{}`", alias.as_str()).emit();
        }
        Ok(TokenStream2::new())
    })
}

// -- errors of syn, darling and compile_error! streams ----------------------

/// `syn_errors!(A B C D)`: one combined `syn::Error` of three messages,
/// over A to B, at C alone, and over the group D to its end; `?` passes
/// it on.
#[ravelin]
#[proc_macro]
pub fn syn_errors(input: TokenStream) -> TokenStream {
    syn_errors_logic(input.into()).into()
}

fn syn_errors_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::try_expand2(|| {
        let trees: Vec<TokenTree2> = input.into_iter().collect();
        let first_two: proc_macro2::TokenStream = trees[..2].iter().cloned().collect();
        let mut error = syn::Error::new_spanned(first_two, "over the first two");
        error.combine(syn::Error::new(trees[2].span(), "at the third"));
        error.combine(syn::Error::new_spanned(&trees[3], "over the group"));
        let combined: syn::Result<()> = Err(error);
        combined?;
        Ok(TokenStream2::new())
    })
}

/// `syn_expr!(EXPR)`: an expression that syn parses, or syn's error at
/// its tokens through `?`.
#[ravelin]
#[proc_macro]
pub fn syn_expr(input: TokenStream) -> TokenStream {
    syn_expr_logic(input.into()).into()
}

fn syn_expr_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(ravelin2::OutputPosition::Expression);
    ravelin2::try_expand2(|| {
        let expr: syn::Expr = syn::parse2(input)?;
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
    derive_configured_logic(input.into()).into()
}

fn derive_configured_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::try_expand2(|| {
        let input: syn::DeriveInput = syn::parse2(input)?;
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
    compile_errors_logic(input.into()).into()
}

fn compile_errors_logic(input: TokenStream2) -> TokenStream2 {
    let trees: Vec<TokenTree2> = input.into_iter().collect();
    let spans: Vec<_> = trees.iter().map(TokenTree2::span).collect();
    let mut stream = TokenStream2::new();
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
    Error::from_compile_errors2(stream).emit();
    TokenStream2::new()
}

/// `compile_error!` at `first` to `last`, behind the path `segments` (an
/// empty segment is a leading `::`), its arguments `arguments` as source.
fn invocation(
    segments: &[&str],
    first: proc_macro2::Span,
    last: proc_macro2::Span,
    delimiter: Delimiter,
    arguments: &str,
    semicolon: bool,
) -> TokenStream2 {
    let mut trees = Vec::new();
    for segment in segments {
        if !segment.is_empty() {
            trees.push(TokenTree2::Ident(Ident::new(segment, first)));
        }
        let mut joint = Punct::new(':', Spacing::Joint);
        joint.set_span(first);
        let mut alone = Punct::new(':', Spacing::Alone);
        alone.set_span(first);
        trees.push(TokenTree2::Punct(joint));
        trees.push(TokenTree2::Punct(alone));
    }
    trees.push(TokenTree2::Ident(Ident::new("compile_error", first)));
    let mut bang = Punct::new('!', Spacing::Alone);
    bang.set_span(first);
    trees.push(TokenTree2::Punct(bang));
    let mut group = Group::new(delimiter, arguments.parse().unwrap());
    group.set_span(last);
    trees.push(TokenTree2::Group(group));
    if semicolon {
        trees.push(TokenTree2::Punct(Punct::new(';', Spacing::Alone)));
    }
    trees.into_iter().collect()
}

/// `not_compile_errors!()`: a stream with something other than
/// `compile_error!` in it: a panic that says so, not an error lost.
#[ravelin]
#[proc_macro]
pub fn not_compile_errors(input: TokenStream) -> TokenStream {
    not_compile_errors_logic(input.into()).into()
}

fn not_compile_errors_logic(_input: TokenStream2) -> TokenStream2 {
    let stream: TokenStream2 = "compile_error!(\"kept\"); struct Dropped;".parse().unwrap();
    Error::from_compile_errors2(stream).emit();
    TokenStream2::new()
}

// -- stopping on a failed value -------------------------------------------------

/// `try_fn!(NAME)`: `pub fn NAME() -> u8`, through `try_expand`'s `Ok`;
/// syn's error at the input when it is not one identifier.
#[ravelin]
#[proc_macro]
pub fn try_fn(input: TokenStream) -> TokenStream {
    try_fn_logic(input.into()).into()
}

fn try_fn_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::try_expand2(|| {
        let name: syn::Ident = syn::parse2(input)?;
        Ok(quote!(pub fn #name() -> u8 { 7 }))
    })
}

/// `percent!(LITERAL)`: the literal as a `u8`; `ensure!` stops at a value
/// over 100, with a help, and syn's error at anything but an integer.
#[ravelin]
#[proc_macro]
pub fn percent(input: TokenStream) -> TokenStream {
    percent_logic(input.into()).into()
}

fn percent_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(OutputPosition::Expression);
    ravelin2::try_expand2(|| {
        let literal: syn::LitInt = syn::parse2(input)?;
        let value: u32 = literal.base10_parse()?;
        ravelin2::ensure!(value <= 100, literal.span(), "`{}` is over 100", value;
            help = "a percentage is from {} to {}", 0, 100);
        let value = value as u8;
        Ok(quote!(#value))
    })
}

/// `helped_errors!(A B C)`: syn's combined error over A, B and C, with one
/// help and one note added to every message of it.
#[ravelin]
#[proc_macro]
pub fn helped_errors(input: TokenStream) -> TokenStream {
    helped_errors_logic(input.into()).into()
}

fn helped_errors_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::try_expand2(|| -> Result<TokenStream2, Error> {
        let mut trees = input.into_iter();
        let mut error = syn::Error::new(trees.next().unwrap().span(), "syn's first");
        for tree in trees {
            error.combine(syn::Error::new(tree.span(), format!("syn's `{}`", tree)));
        }
        Err(Error::from(error)
            .help("a help on each")
            .note("a note on each"))
    })
}

/// `collected_errors!(TREES)`: an `Error` collected from an error at each
/// literal, through `?`; without a literal, `1u8`.
#[ravelin]
#[proc_macro]
pub fn collected_errors(input: TokenStream) -> TokenStream {
    collected_errors_logic(input.into()).into()
}

fn collected_errors_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(OutputPosition::Expression);
    ravelin2::try_expand2(|| {
        let errors: Vec<Diagnostic> = input
            .into_iter()
            .filter(|tree| matches!(tree, TokenTree2::Literal(_)))
            .map(|tree| error!(&tree, "literal `{}`", tree))
            .collect();
        if !errors.is_empty() {
            return Err(errors.into_iter().collect());
        }
        Ok(TokenTree2::Literal(Literal::u8_suffixed(1)))
    })
}

/// `literals_stop!(TREES)`: an error at each literal, and a stop with them
/// through `has_errors` and `abort_if_errors`; without a literal, `1u8`.
#[ravelin]
#[proc_macro]
pub fn literals_stop(input: TokenStream) -> TokenStream {
    literals_stop_logic(input.into()).into()
}

fn literals_stop_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(OutputPosition::Expression);
    for tree in input {
        if let TokenTree2::Literal(literal) = &tree {
            error!(literal, "literal `{}`", literal).emit();
        }
    }
    if ravelin2::has_errors() {
        ravelin2::abort_if_errors();
        unreachable!("abort_if_errors returned with errors emitted");
    }
    TokenTree2::Literal(Literal::u8_suffixed(1)).into()
}

/// `placed_errors!(A B)`: two errors placed in the output by hand, with
/// `Error::to_compile_error`, after an item that later code uses; the
/// `Display` form of the error as a third, at the call site.
#[ravelin]
#[proc_macro]
pub fn placed_errors(input: TokenStream) -> TokenStream {
    placed_errors_logic(input.into()).into()
}

fn placed_errors_logic(input: TokenStream2) -> TokenStream2 {
    let mut error: Error = input
        .into_iter()
        .map(|tree| error!(&tree, "placed at `{}`", tree; help = "by hand"))
        .collect();
    let text = error.to_string().replace('\n', " | ");
    error.combine(error!(SpanRange::call_site(), "displayed: {}", text).into());
    let mut output: TokenStream2 = "pub const PLACED: u8 = 3;".parse().unwrap();
    output.extend(TokenStream2::from(error.to_compile_error()));
    output
}

/// `empty_error!()`: an `Error` from a stream with no `compile_error!` in
/// it: a panic, not an error that holds nothing and passes as a success.
#[ravelin]
#[proc_macro]
pub fn empty_error(input: TokenStream) -> TokenStream {
    empty_error_logic(input.into()).into()
}

fn empty_error_logic(_input: TokenStream2) -> TokenStream2 {
    ravelin2::try_expand2(|| -> Result<TokenStream2, Error> {
        Err(Error::from_compile_errors2(TokenStream2::new()))
    })
}

/// `empty_collect!()`: an `Error` collected from no diagnostic: a panic.
#[ravelin]
#[proc_macro]
pub fn empty_collect(input: TokenStream) -> TokenStream {
    empty_collect_logic(input.into()).into()
}

fn empty_collect_logic(_input: TokenStream2) -> TokenStream2 {
    ravelin2::try_expand2(|| -> Result<TokenStream2, Error> {
        Err(Vec::<Diagnostic>::new().into_iter().collect())
    })
}

// -- did you mean -------------------------------------------------------------

/// `options!(NAME = VALUE, ...)`: an error at each name that is not one of
/// `setter`, `default` and `rename`, with a help naming the closest one
/// when one is close.
#[ravelin]
#[proc_macro]
pub fn options(input: TokenStream) -> TokenStream {
    options_logic(input.into()).into()
}

fn options_logic(input: TokenStream2) -> TokenStream2 {
    for tree in input {
        if let TokenTree2::Ident(name) = &tree {
            let text = name.to_string();
            let known = ["setter", "default", "rename"];
            if !known.contains(&text.as_str()) {
                error!(name, "unknown option `{}`", text)
                    .help_did_you_mean(&text, known)
                    .emit();
            }
        }
    }
    TokenStream2::new()
}

#[cfg(test)]
mod oracle;
