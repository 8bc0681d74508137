//! Macros written on ravelin2's one-call forms: a derive on syn and darling
//! that reports and goes on past a failed field, and expression macros that
//! place an `Error` themselves.

use darling::{FromDeriveInput, FromField};
use proc_macro::TokenStream;
use proc_macro2::TokenStream as TokenStream2;
use quote::quote;
use ravelin::ravelin;
use ravelin2::{Error, OrReport, OutputPosition, SpanRange};

// -- a derive ----------------------------------------------------------------

#[derive(FromDeriveInput)]
#[darling(attributes(record))]
struct RecordOptions {
    /// The record's name, its type's by default.
    name: Option<String>,
}

#[derive(FromField)]
#[darling(attributes(record))]
struct FieldOptions {
    ident: Option<syn::Ident>,
    ty: syn::Type,
    rename: Option<syn::LitStr>,
    #[darling(default)]
    skip: bool,
    /// Accepted and ignored, with a warning where it was written.
    legacy: darling::util::Flag,
}

/// `#[derive(Record)]`: `impl NAME { pub const RECORD: &'static str;
/// pub const FIELDS: &'static [&'static str]; }`, each field under its
/// `#[record(rename = "..")]` name, `#[record(skip)]` ones left out;
/// `#[record(legacy)]` warns where it was written.
/// A field whose options fail is reported and left out; a borrowed field is
/// reported; a type that is not a struct with named fields, or a bad
/// `#[record(..)]` on the type, stops the derive.
#[ravelin]
#[proc_macro_derive(Record, attributes(record))]
pub fn record(input: TokenStream) -> TokenStream {
    ravelin2::try_expand(|| record_logic(input.into()))
}

fn record_logic(input: TokenStream2) -> Result<TokenStream2, Error> {
    ravelin2::set_output_position(OutputPosition::Items);
    let input: syn::DeriveInput = syn::parse2(input)?;
    let options = RecordOptions::from_derive_input(&input)?;
    let fields = match &input.data {
        syn::Data::Struct(syn::DataStruct {
            fields: syn::Fields::Named(fields),
            ..
        }) => fields,
        _ => {
            return Err(
                Error::new(&input.ident, "`Record` needs a struct with named fields")
                    .help("write `struct Name { field: Type }`"),
            )
        }
    };
    let names: Vec<String> = fields
        .named
        .iter()
        .filter_map(|field| field_name(field).or_report())
        .flatten()
        .collect();
    let ident = &input.ident;
    let (impl_generics, type_generics, where_clause) = input.generics.split_for_impl();
    let record = options.name.unwrap_or_else(|| ident.to_string());
    Ok(quote! {
        impl #impl_generics #ident #type_generics #where_clause {
            pub const RECORD: &'static str = #record;
            pub const FIELDS: &'static [&'static str] = &[#(#names),*];
        }
    })
}

/// The field's name in the record; `None` for a skipped one.
fn field_name(field: &syn::Field) -> Result<Option<String>, Error> {
    let options = FieldOptions::from_field(field)?;
    if options.legacy.is_present() {
        ravelin2::report_warning!(options.legacy, "`legacy` is ignored"; help = "remove it");
    }
    if options.skip {
        return Ok(None);
    }
    if let syn::Type::Reference(reference) = &options.ty {
        ravelin2::report!(SpanRange::of_tokens(reference), "a record field must own its value";
            help = "use an owned type, such as `String` for `&str`");
    }
    let name = match &options.rename {
        Some(rename) => rename.parse::<syn::Ident>()?,
        None => options.ident.expect("a named field"),
    };
    Ok(Some(name.to_string()))
}

// -- an `Error` placed by hand -------------------------------------------------

/// `sum!(1 2 ..)`: the sum of the literals as a `u8`, or every tree that is
/// not one as an error, through `Error::into_compile_error`, in whatever
/// position the call is.
#[ravelin]
#[proc_macro]
pub fn sum(input: TokenStream) -> TokenStream {
    match sum_logic(input.into()) {
        Ok(tokens) => tokens.into(),
        Err(error) => error.into_compile_error(),
    }
}

/// `sum_in_expression!(1 2 ..)`: as `sum!`, its errors in an expression's
/// form, `Error::to_compile_error_in(OutputPosition::Expression)`.
#[ravelin]
#[proc_macro]
pub fn sum_in_expression(input: TokenStream) -> TokenStream {
    match sum_logic(input.into()) {
        Ok(tokens) => tokens.into(),
        Err(error) => error.to_compile_error_in(OutputPosition::Expression),
    }
}

fn sum_logic(input: TokenStream2) -> Result<TokenStream2, Error> {
    let mut total = 0u8;
    let mut errors: Option<Error> = None;
    for tree in input {
        match tree.to_string().parse::<u8>() {
            Ok(value) => total = total.wrapping_add(value),
            Err(_) => {
                let error = Error::new(&tree, format!("`{}` is not a number", tree));
                match &mut errors {
                    Some(errors) => errors.combine(error),
                    None => errors = Some(error),
                }
            }
        }
    }
    match errors {
        Some(errors) => Err(errors),
        None => Ok(quote!(#total)),
    }
}

/// `number!(LIT)`: the integer literal; anything else stops with syn's
/// error, converted, through `Error::abort`, and the fallback `0`.
#[ravelin]
#[proc_macro]
pub fn number(input: TokenStream) -> TokenStream {
    number_logic(input.into()).into()
}

fn number_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(OutputPosition::Expression);
    ravelin2::set_fallback2(quote!(0));
    let literal: syn::LitInt =
        syn::parse2(input).unwrap_or_else(|error| Error::from(error).abort());
    quote!(#literal)
}

// -- long messages ---------------------------------------------------------------

/// `long_message!(a b c)`: one error at the call, its message formatted
/// from 40 arguments and a help from 40 more.
#[ravelin]
#[proc_macro]
pub fn long_message(input: TokenStream) -> TokenStream {
    long_message_logic(input.into()).into()
}

fn long_message_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(OutputPosition::Items);
    let n = input.into_iter().count();
    ravelin2::report!(SpanRange::call_site(),
        "{} trees: {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} \
         {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {}", n,
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
        20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39;
        help = "{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}",
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9);
    TokenStream2::new()
}

#[cfg(test)]
mod oracle;
