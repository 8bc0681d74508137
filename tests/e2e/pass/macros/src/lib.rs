//! Procedural macros whose functions carry `#[ravelin]` in each form it
//! accepts. `#[inspect(NAME)]` right after it records what `#[ravelin]`
//! produced; `expected/NAME.tokens` is what that must be. The consumer crate
//! calls every macro.

// The fixtures keep braces and a field that the code has no need of.
#![allow(unused_braces, dead_code)]

extern crate proc_macro;

use e2e_inspect::inspect;
use proc_macro::{Literal, TokenStream, TokenTree};
use proc_macro_hack::proc_macro_hack;
use ravelin::ravelin;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

/// `"NAME COUNT"`: who ran, and how many trees it was given.
fn describe(name: &str, input: TokenStream) -> TokenStream {
    let text = format!("{} {}", name, input.into_iter().count());
    TokenTree::Literal(Literal::string(&text)).into()
}

struct Pair<'a> {
    left: &'a str,
    right: u8,
}

// Marked as procedural macros: always wrapped.

/// `plain!(...)`: how many token trees it was given.
#[ravelin]
#[inspect(plain)]
#[proc_macro]
pub fn plain(input: TokenStream) -> TokenStream {
    let count = input.into_iter().count();
    TokenTree::Literal(Literal::usize_suffixed(count)).into()
}

#[proc_macro]
/// `first!(...)`: `#[proc_macro]` comes before `#[ravelin]` here.
#[ravelin(allow_not_macro,)]
#[inspect(proc_macro_first)]
#[allow(unused_mut)]
pub fn first(mut input: TokenStream) -> TokenStream {
    describe("first", input)
}

/// `#[derive(Marker)]`: `impl NAME { pub const MARKER: &'static str = ...; }`.
#[ravelin]
#[inspect(derive)]
#[proc_macro_derive(Marker, attributes(marked))]
pub fn derive_marker(input: TokenStream) -> TokenStream {
    let mut trees = input.into_iter();
    while let Some(tree) = trees.next() {
        if let TokenTree::Ident(ident) = tree {
            if ident.to_string() == "struct" {
                let name = trees.next().expect("a struct has a name");
                let code = format!("impl {} {{ pub const MARKER: &'static str = \"Marker\"; }}", name);
                return code.parse().unwrap();
            }
        }
    }
    panic!("#[derive(Marker)] goes on a struct")
}

/// `#[tag(NAME)]`: the item, then `pub const NAME: &str = "tag";`.
#[ravelin(proc_macro_hack)]
#[inspect(attribute)]
#[proc_macro_attribute]
pub fn tag(args: TokenStream, item: TokenStream) -> TokenStream {
    let mut output = item;
    let constant: TokenStream = format!("pub const {}: &str = \"tag\";", args).parse().unwrap();
    output.extend(constant);
    output
}

/// `hack_bang!(...)`: a procedural macro that is also `#[proc_macro_hack]`.
#[ravelin(allow_not_macro, allow_not_macro)]
#[inspect(hack_bang)]
#[proc_macro]
#[proc_macro_hack]
pub fn hack_bang(input: TokenStream) -> TokenStream {
    describe("hack_bang", input)
}

// Marked `#[proc_macro_hack]`: the flag is set, wrapped only on request.

/// Takes its input generically and a pattern with a brace group.
#[ravelin]
#[inspect(hack_attr)]
#[proc_macro_hack]
#[inline]
fn hack_attr<'a, T>(input: T, Pair { left, right: _ }: Pair<'a>) -> TokenStream
where
    T: Into<TokenStream> + Clone,
{
    describe(left, input.into())
}

#[ravelin(assert_unwind_safe)]
#[inspect(hack_path)]
#[proc_macro_hack::proc_macro_hack]
fn hack_path<const N: usize>(input: TokenStream, _pad: [u8; { 1 + 1 }]) -> TokenStream {
    if N == 2 {
        describe("hack_path", input)
    } else {
        unreachable!()
    }
}

#[ravelin(allow_not_macro)]
#[inspect(hack_attr_allow)]
#[proc_macro_hack]
fn hack_attr_allow(input: TokenStream) -> TokenStream {
    describe("hack_attr_allow", input)
}

// No procedural macro attribute, `proc_macro_hack` given: as above.

#[ravelin(proc_macro_hack)]
#[inspect(hack_arg)]
pub(crate) fn hack_arg(input: TokenStream) -> TokenStream {
    describe("hack_arg", input)
}

#[ravelin(proc_macro_hack, assert_unwind_safe, proc_macro_hack,)]
#[inspect(hack_arg_wrapped)]
fn hack_arg_wrapped(input: TokenStream) -> TokenStream {
    describe("hack_arg_wrapped", input)
}

#[ravelin(allow_not_macro, proc_macro_hack)]
#[inspect(hack_arg_allow)]
fn hack_arg_allow(input: TokenStream) -> TokenStream {
    describe("hack_arg_allow", input)
}

// Only `allow_not_macro`: the flag is clear, wrapped only on request.

/// Only the first identifier of an attribute counts: `self::proc_macro_hack`
/// is the same attribute, but not `proc_macro_hack` by that rule.
#[ravelin(allow_not_macro)]
#[inspect(allow)]
#[self::proc_macro_hack]
#[doc(alias = "proc_macro")]
fn allow<T>(input: TokenStream, extra: Option<T>) -> TokenStream
where
    T: Into<TokenStream>,
{
    let mut input = input;
    if let Some(extra) = extra {
        input.extend(extra.into());
    }
    describe("allow", input)
}

#[ravelin(assert_unwind_safe, allow_not_macro)]
#[inspect(allow_wrapped)]
#[must_use]
fn allow_wrapped(input: TokenStream) -> TokenStream {
    let input = { { input } };
    describe("allow_wrapped", input)
}

#[ravelin(allow_not_macro,)]
#[inspect(allow_trailing)]
fn allow_trailing(input: TokenStream) -> TokenStream {
    describe("allow_trailing", input)
}

#[ravelin(assert_unwind_safe,assert_unwind_safe,allow_not_macro,allow_not_macro)]
#[inspect(allow_repeated)]
fn allow_repeated(input: TokenStream) -> TokenStream {
    describe("allow_repeated", input)
}

// The exported macros that call the helpers above.

#[proc_macro]
pub fn call_hack_attr(input: TokenStream) -> TokenStream {
    hack_attr(input, Pair { left: "hack_attr", right: 0 })
}

#[proc_macro]
pub fn call_hack_path(input: TokenStream) -> TokenStream {
    hack_path::<2>(input, [0; 2])
}

#[proc_macro]
pub fn call_hack_attr_allow(input: TokenStream) -> TokenStream {
    hack_attr_allow(input)
}

#[proc_macro]
pub fn call_hack_arg(input: TokenStream) -> TokenStream {
    hack_arg(input)
}

#[proc_macro]
pub fn call_hack_arg_wrapped(input: TokenStream) -> TokenStream {
    hack_arg_wrapped(input)
}

#[proc_macro]
pub fn call_hack_arg_allow(input: TokenStream) -> TokenStream {
    hack_arg_allow(input)
}

#[proc_macro]
pub fn call_allow(input: TokenStream) -> TokenStream {
    let extra: TokenStream = "extra".parse().unwrap();
    allow(input, Some(extra))
}

#[proc_macro]
pub fn call_allow_wrapped(input: TokenStream) -> TokenStream {
    allow_wrapped(input)
}

#[proc_macro]
pub fn call_allow_trailing(input: TokenStream) -> TokenStream {
    allow_trailing(input)
}

#[proc_macro]
pub fn call_allow_repeated(input: TokenStream) -> TokenStream {
    allow_repeated(input)
}
