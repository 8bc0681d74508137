//! `#[derive(Builder)]`, `#[constructor]` and `percents!`, on syn 1 and
//! darling, reporting through ravelin2.

use darling::{ast, FromDeriveInput, FromField, FromMeta};
use proc_macro::TokenStream;
use proc_macro2::TokenStream as TokenStream2;
use quote::{format_ident, quote};
use ravelin::ravelin;
use ravelin2::{report, Error, OutputPosition, SpanRange};
use syn::punctuated::Punctuated;

#[derive(FromDeriveInput)]
#[darling(attributes(builder))]
struct BuilderInput {
    ident: syn::Ident,
    data: ast::Data<(), FieldOptions>,
}

#[derive(FromField)]
#[darling(attributes(builder))]
struct FieldOptions {
    ident: Option<syn::Ident>,
    ty: syn::Type,
    /// The setter's name, if not the field's.
    setter: Option<syn::Ident>,
    /// `build()` leaves the field at `Default::default()` when unset.
    #[darling(default)]
    default: bool,
}

/// `#[derive(Builder)]` on a struct with named fields: `Name::builder()`,
/// one setter per field, and `build()`, which fails on a missing field.
#[ravelin]
#[proc_macro_derive(Builder, attributes(builder))]
pub fn derive_builder(input: TokenStream) -> TokenStream {
    ravelin2::try_expand(|| builder(input.into()))
}

/// The derive's logic, over proc_macro2's tokens, so that its unit tests
/// run it outside the compiler.
fn builder(input: TokenStream2) -> Result<TokenStream2, Error> {
    // A derive's output is items: every error then reads as syn's do.
    ravelin2::set_output_position(OutputPosition::Items);
    let input: syn::DeriveInput = syn::parse2(input)?;
    let named = matches!(&input.data,
        syn::Data::Struct(data) if matches!(data.fields, syn::Fields::Named(_)));
    ravelin2::ensure!(named, input.ident, "`Builder` needs a struct with named fields";
        help = "write `struct Name {{ field: Type }}`");
    let input = BuilderInput::from_derive_input(&input)?;
    let fields = input.data.take_struct().expect("a struct").fields;
    for field in &fields {
        if let syn::Type::Reference(reference) = &field.ty {
            report!(SpanRange::of_tokens(reference), "a builder field must own its value";
                help = "use an owned type, such as `String` for `&str`");
        }
    }
    ravelin2::abort_if_errors();
    Ok(expand_builder(&input.ident, &fields))
}

fn expand_builder(name: &syn::Ident, fields: &[FieldOptions]) -> TokenStream2 {
    let builder = format_ident!("{}Builder", name);
    let names: Vec<_> = fields
        .iter()
        .map(|field| field.ident.clone().unwrap())
        .collect();
    let types = fields.iter().map(|field| &field.ty);
    let setters = fields.iter().zip(&names).map(|(field, name)| {
        let setter = field.setter.as_ref().unwrap_or(name);
        let ty = &field.ty;
        quote!(pub fn #setter(mut self, value: #ty) -> Self { self.#name = Some(value); self })
    });
    let values = fields.iter().zip(&names).map(|(field, name)| {
        let missing = format!("`{}` is not set", name);
        if field.default {
            quote!(#name: self.#name.unwrap_or_default())
        } else {
            quote!(#name: self.#name.ok_or(#missing)?)
        }
    });
    quote! {
        #[derive(Default)]
        pub struct #builder { #(#names: Option<#types>,)* }
        impl #name {
            pub fn builder() -> #builder { #builder::default() }
        }
        impl #builder {
            #(#setters)*
            pub fn build(self) -> Result<#name, &'static str> {
                Ok(#name { #(#values,)* })
            }
        }
    }
}

#[derive(FromMeta)]
struct ConstructorOptions {
    /// The constructor's name, `new` if not given.
    name: Option<syn::Ident>,
}

/// `#[constructor(name = ident)]` on a struct with named fields: a
/// constructor that takes every field. When it fails, the struct stays, so
/// that code using it shows no further errors.
#[ravelin]
#[proc_macro_attribute]
pub fn constructor(args: TokenStream, item: TokenStream) -> TokenStream {
    ravelin2::try_expand(|| expand_constructor(args.into(), item.into()))
}

fn expand_constructor(args: TokenStream2, item: TokenStream2) -> Result<TokenStream2, Error> {
    ravelin2::set_output_position(OutputPosition::Items);
    ravelin2::set_fallback2(item.clone());
    let parser = Punctuated::<syn::NestedMeta, syn::Token![,]>::parse_terminated;
    let args: Vec<_> = syn::parse::Parser::parse2(parser, args)?
        .into_iter()
        .collect();
    let options = ConstructorOptions::from_list(&args)?;
    let item: syn::ItemStruct = syn::parse2(item)?;
    let (fields, at) = (&item.fields, SpanRange::of_tokens(&item.fields));
    let named = matches!(fields, syn::Fields::Named(_));
    ravelin2::ensure!(named, at, "`#[constructor]` needs named fields");
    let name = options.name.unwrap_or_else(|| format_ident!("new"));
    let (ident, names) = (&item.ident, fields.iter().map(|field| &field.ident));
    let types = fields.iter().map(|field| &field.ty);
    let names_again = names.clone();
    Ok(quote! {
        #item
        impl #ident {
            pub fn #name(#(#names: #types),*) -> Self { Self { #(#names_again),* } }
        }
    })
}

/// `percents!(N, ...)`: an array of `u8` percentages, each literal at most
/// 100.
#[ravelin]
#[proc_macro]
pub fn percents(input: TokenStream) -> TokenStream {
    ravelin2::try_expand(|| expand_percents(input.into()))
}

fn expand_percents(input: TokenStream2) -> Result<TokenStream2, Error> {
    ravelin2::set_output_position(OutputPosition::Expression);
    let parser = Punctuated::<syn::LitInt, syn::Token![,]>::parse_terminated;
    let values = syn::parse::Parser::parse2(parser, input)?;
    for value in &values {
        if value.base10_parse::<u8>().map_or(true, |value| value > 100) {
            report!(value.span(), "`{}` is over 100", value;
                help = "a percentage is from 0 to 100");
        }
    }
    ravelin2::abort_if_errors();
    let values = values.iter();
    Ok(quote!([#(#values as u8),*]))
}

#[cfg(test)]
mod tests;
