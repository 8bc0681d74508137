//! `#[derive(Builder)]`, `#[constructor]` and `percents!`, on syn 1 and
//! darling, reporting with syn::Error and darling's accumulator alone.

use darling::{ast, FromDeriveInput, FromField, FromMeta};
use proc_macro::TokenStream;
use quote::{format_ident, quote, ToTokens};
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

/// An error whose message ends in a help line, in rustc's layout.
fn error_with_help(tokens: impl ToTokens, message: &str, help: &str) -> syn::Error {
    syn::Error::new_spanned(tokens, format!("{}\n\n  = help: {}", message, help))
}

/// `#[derive(Builder)]` on a struct with named fields: `Name::builder()`,
/// one setter per field, and `build()`, which fails on a missing field.
#[proc_macro_derive(Builder, attributes(builder))]
pub fn derive_builder(input: TokenStream) -> TokenStream {
    match builder(input) {
        Ok(tokens) => tokens.into(),
        Err(error) => error.into_compile_error().into(),
    }
}

fn builder(input: TokenStream) -> syn::Result<proc_macro2::TokenStream> {
    let input: syn::DeriveInput = syn::parse(input)?;
    if !matches!(&input.data, syn::Data::Struct(data) if matches!(data.fields, syn::Fields::Named(_)))
    {
        return Err(error_with_help(
            &input.ident,
            "`Builder` needs a struct with named fields",
            "write `struct Name { field: Type }`",
        ));
    }
    let input = BuilderInput::from_derive_input(&input)?;
    let fields = input.data.take_struct().expect("a struct").fields;
    let mut errors: Option<syn::Error> = None;
    for field in &fields {
        if let syn::Type::Reference(reference) = &field.ty {
            let error = error_with_help(
                reference,
                "a builder field must own its value",
                "use an owned type, such as `String` for `&str`",
            );
            match &mut errors {
                Some(errors) => errors.combine(error),
                None => errors = Some(error),
            }
        }
    }
    if let Some(errors) = errors {
        return Err(errors);
    }
    Ok(expand_builder(&input.ident, &fields))
}

fn expand_builder(name: &syn::Ident, fields: &[FieldOptions]) -> proc_macro2::TokenStream {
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
#[proc_macro_attribute]
pub fn constructor(args: TokenStream, item: TokenStream) -> TokenStream {
    match expand_constructor(args, item.clone()) {
        Ok(tokens) => tokens.into(),
        Err(error) => {
            let mut output = item;
            output.extend(TokenStream::from(error.into_compile_error()));
            output
        }
    }
}

fn expand_constructor(
    args: TokenStream,
    item: TokenStream,
) -> syn::Result<proc_macro2::TokenStream> {
    let parser = Punctuated::<syn::NestedMeta, syn::Token![,]>::parse_terminated;
    let args: Vec<_> = syn::parse::Parser::parse(parser, args)?
        .into_iter()
        .collect();
    let options = ConstructorOptions::from_list(&args)?;
    let item: syn::ItemStruct = syn::parse(item)?;
    let fields = match &item.fields {
        syn::Fields::Named(fields) => &fields.named,
        other => {
            return Err(syn::Error::new_spanned(
                other,
                "`#[constructor]` needs named fields",
            ))
        }
    };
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
#[proc_macro]
pub fn percents(input: TokenStream) -> TokenStream {
    match expand_percents(input) {
        Ok(tokens) => tokens.into(),
        // In expression position only one block shows every error, and the
        // last one gives it its type.
        Err(error) => {
            let errors = error.into_iter().map(|error| error.into_compile_error());
            quote!({ #(#errors);* }).into()
        }
    }
}

fn expand_percents(input: TokenStream) -> syn::Result<proc_macro2::TokenStream> {
    let parser = Punctuated::<syn::LitInt, syn::Token![,]>::parse_terminated;
    let values = syn::parse::Parser::parse(parser, input)?;
    let mut errors: Option<syn::Error> = None;
    for value in &values {
        if value.base10_parse::<u8>().map_or(true, |value| value > 100) {
            let error = error_with_help(
                value,
                &format!("`{}` is over 100", value),
                "a percentage is from 0 to 100",
            );
            match &mut errors {
                Some(errors) => errors.combine(error),
                None => errors = Some(error),
            }
        }
    }
    if let Some(errors) = errors {
        return Err(errors);
    }
    let values = values.iter();
    Ok(quote!([#(#values as u8),*]))
}
