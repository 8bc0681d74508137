//! Macros that report through `ravelin2`, one group per behaviour; the
//! crates of `diagnostics/cases/` call them and expect rustc's diagnostics.
//! A message names the tree it is at, so that a diagnostic at the wrong
//! tree or out of order shows in the comparison.

#![cfg_attr(feature = "def-site", feature(proc_macro_def_site))]

extern crate proc_macro;

use proc_macro::{Literal, Span, TokenStream, TokenTree};
use proc_macro2::{Span as Span2, TokenStream as TokenStream2, TokenTree as TokenTree2};
use proc_macro_hack::proc_macro_hack;
use ravelin::ravelin;
use ravelin2::{abort, error, warning, Diagnostic, SpanRange, ToSpanRange};

fn trees(input: TokenStream) -> Vec<TokenTree> {
    input.into_iter().collect()
}

fn parse(code: &str) -> TokenStream {
    code.parse().unwrap()
}

fn trees2(input: TokenStream2) -> Vec<TokenTree2> {
    input.into_iter().collect()
}

fn parse2(code: &str) -> TokenStream2 {
    code.parse().unwrap()
}

/// The name of the struct a derive was given.
fn struct_name(input: TokenStream2) -> TokenTree2 {
    input
        .into_iter()
        .skip_while(|tree| tree.to_string() != "struct")
        .nth(1)
        .expect("a struct")
}

// -- every error, in order, at its range --------------------------------------

/// `each_error!(TREES)`: an error at each tree, then one over them all.
#[ravelin]
#[proc_macro]
pub fn each_error(input: TokenStream) -> TokenStream {
    each_error_logic(input.into()).into()
}

fn each_error_logic(input: TokenStream2) -> TokenStream2 {
    for tree in input.clone() {
        error!(&tree, "unexpected `{}`", tree).emit();
    }
    error!(input, "all of them").emit();
    TokenStream2::new()
}

/// `range_error!(TREES)`: one error from the second tree to the last.
#[ravelin]
#[proc_macro]
pub fn range_error(input: TokenStream) -> TokenStream {
    range_error_logic(input.into()).into()
}

fn range_error_logic(input: TokenStream2) -> TokenStream2 {
    let trees = trees2(input);
    let range = trees[1]
        .span_range()
        .join_range(trees[trees.len() - 1].span_range());
    Diagnostic::error(range, "from the second tree to the last").emit();
    TokenStream2::new()
}

// -- helps and notes ------------------------------------------------------------

/// `helped!(A B C)`: an error at A with a help, a note, a two-line help, a
/// help at B and a note at C; then an error at C with a note only.
#[ravelin]
#[proc_macro]
pub fn helped(input: TokenStream) -> TokenStream {
    helped_logic(input.into()).into()
}

fn helped_logic(input: TokenStream2) -> TokenStream2 {
    let trees = trees2(input);
    error!(&trees[0], "`{}` is not allowed here", trees[0])
        .help("remove it")
        .note("only names are allowed")
        .help("first line\nsecond line")
        .span_help(&trees[1], "this one is allowed")
        .span_note(&trees[2], "and so is this one")
        .emit();
    error!(&trees[2], "second error").note("just a note").emit();
    // Helps and notes in the same call, formatted, one without arguments,
    // one with a trailing comma, and the `String` form.
    let extra = String::from("a note from a `String`");
    error!(&trees[1], "third error at `{}`", trees[1];
        help = "help with `{}` and `{}`", trees[0], trees[2];
        note = "a plain note";
        help = "a help with a trailing comma, {}", 1,;
        note = extra)
    .emit();
    TokenStream2::new()
}

// -- warnings -------------------------------------------------------------------

/// `warn_items!(A B)`: items; a warning at A, one with a help from A to B.
#[ravelin]
#[proc_macro]
pub fn warn_items(input: TokenStream) -> TokenStream {
    warn_items_logic(input.into()).into()
}

fn warn_items_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(ravelin2::OutputPosition::Items);
    let trees = trees2(input);
    warning!(&trees[0], "`{}` is deprecated", trees[0]).emit();
    let range = trees[0].span_range().join_range(trees[1].span_range());
    warning!(range, "a warning over two trees"; help = "a help")
        .span_note(&trees[1], "a note at the second")
        .emit();
    parse2("pub const ITEMS: u8 = 1;")
}

/// `warn_expression!(A)`: the expression `1u8`, with a warning at A.
#[ravelin]
#[proc_macro]
pub fn warn_expression(input: TokenStream) -> TokenStream {
    warn_expression_logic(input.into()).into()
}

fn warn_expression_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(ravelin2::OutputPosition::Expression);
    let trees = trees2(input);
    warning!(&trees[0], "a warning in an expression").emit();
    parse2("1u8")
}

/// `warn_undeclared!(A)`: `pub const UNDECLARED: u8 = 2;`, with a warning at
/// A but no declared position.
#[ravelin]
#[proc_macro]
pub fn warn_undeclared(input: TokenStream) -> TokenStream {
    warn_undeclared_logic(input.into()).into()
}

fn warn_undeclared_logic(input: TokenStream2) -> TokenStream2 {
    let trees = trees2(input);
    warning!(&trees[0], "a warning without a position").emit();
    parse2("pub const UNDECLARED: u8 = 2;")
}

/// `#[derive(WarnDerive)]`: a warning at the type's name, and
/// `impl NAME { pub const DERIVED: u8 = 3; }`.
#[ravelin]
#[proc_macro_derive(WarnDerive)]
pub fn warn_derive(input: TokenStream) -> TokenStream {
    warn_derive_logic(input.into()).into()
}

fn warn_derive_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(ravelin2::OutputPosition::Items);
    let name = struct_name(input);
    warning!(&name, "`{}` derives a warning", name).emit();
    parse2(&format!("impl {} {{ pub const DERIVED: u8 = 3; }}", name))
}

/// `#[warn_call_site]`: the item, with a warning at the call site.
#[ravelin]
#[proc_macro_attribute]
pub fn warn_call_site(_args: TokenStream, item: TokenStream) -> TokenStream {
    warn_call_site_logic(_args.into(), item.into()).into()
}

fn warn_call_site_logic(_args: TokenStream2, item: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(ravelin2::OutputPosition::Items);
    warning!(
        SpanRange::call_site(),
        "an attribute warns at its call site"
    )
    .emit();
    item
}

/// `warn_call_site_bang!()`: `pub const BANG: u8 = 4;`, with a warning at
/// the call site.
#[ravelin]
#[proc_macro]
pub fn warn_call_site_bang(_input: TokenStream) -> TokenStream {
    warn_call_site_bang_logic(_input.into()).into()
}

fn warn_call_site_bang_logic(_input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(ravelin2::OutputPosition::Items);
    warning!(
        SpanRange::call_site(),
        "a function-like macro warns at its call site"
    )
    .emit();
    parse2("pub const BANG: u8 = 4;")
}

/// `#[derive(WarnCallSite)]`: `impl NAME { pub const CALL_SITE: u8 = 5; }`,
/// with a warning at the call site.
#[ravelin]
#[proc_macro_derive(WarnCallSite)]
pub fn warn_call_site_derive(input: TokenStream) -> TokenStream {
    warn_call_site_derive_logic(input.into()).into()
}

fn warn_call_site_derive_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(ravelin2::OutputPosition::Items);
    let name = struct_name(input);
    warning!(SpanRange::call_site(), "a derive warns at its call site").emit();
    parse2(&format!("impl {} {{ pub const CALL_SITE: u8 = 5; }}", name))
}

// -- abort ----------------------------------------------------------------------

/// `abort_midway!(A B C)`: an error at A, an abort at B, and an error at C
/// that must never be emitted.
#[ravelin]
#[proc_macro]
pub fn abort_midway(input: TokenStream) -> TokenStream {
    abort_midway_logic(input.into()).into()
}

fn abort_midway_logic(input: TokenStream2) -> TokenStream2 {
    let trees = trees2(input);
    error!(&trees[0], "emitted before the abort").emit();
    if trees.len() > 1 {
        abort!(&trees[1], "aborted here"; note = "at `{}`", trees[1]);
    }
    error!(&trees[2], "after the abort: must not be emitted").emit();
    TokenStream2::new()
}

/// `abort_if!(TREES)`: an error at each literal; `abort_if_errors`; then an
/// error at the first tree that must not be emitted if there was any.
#[ravelin]
#[proc_macro]
pub fn abort_if(input: TokenStream) -> TokenStream {
    abort_if_logic(input.into()).into()
}

fn abort_if_logic(input: TokenStream2) -> TokenStream2 {
    let trees = trees2(input);
    for tree in &trees {
        if let TokenTree2::Literal(literal) = tree {
            error!(literal, "literal `{}`", literal).emit();
        }
    }
    ravelin2::warning!(&trees[0], "a warning does not abort").emit();
    ravelin2::abort_if_errors();
    error!(&trees[0], "no literal, so no abort").emit();
    TokenStream2::new()
}

/// `loud_abort!(A)`: not wrapped; installs a panic hook that prints
/// "panicked at" for every panic, runs a wrapped helper that aborts at A,
/// and puts the old hook back. An abort that went through the hook would
/// print.
#[proc_macro]
pub fn loud_abort(input: TokenStream) -> TokenStream {
    let previous = std::panic::take_hook();
    std::panic::set_hook(Box::new(|info| {
        eprintln!("loud hook: panicked at {}", info)
    }));
    let output = aborting_helper(input);
    std::panic::set_hook(previous);
    output
}

#[ravelin(allow_not_macro)]
fn aborting_helper(input: TokenStream) -> TokenStream {
    abort!(input, "aborted under a loud panic hook")
}

// -- fallback -------------------------------------------------------------------

/// `#[keep(ARGS)]`: sets the item as the fallback; aborts at ARGS if there
/// are any.
#[ravelin]
#[proc_macro_attribute]
pub fn keep(args: TokenStream, item: TokenStream) -> TokenStream {
    keep_logic(args.into(), item.into()).into()
}

fn keep_logic(args: TokenStream2, item: TokenStream2) -> TokenStream2 {
    ravelin2::set_fallback2(item.clone());
    if !args.is_empty() {
        abort!(args, "`#[keep]` takes no arguments");
    }
    item
}

/// `returned_after_error!(NAME)`: sets `const FALLBACK: u8 = 0;` as the
/// fallback, replaces it with `const REPLACED: u8 = 0;` (which must return
/// the first), emits an error at NAME and returns `pub const NAME: u8 = 1;`.
#[ravelin]
#[proc_macro]
pub fn returned_after_error(input: TokenStream) -> TokenStream {
    returned_after_error_logic(input.into()).into()
}

fn returned_after_error_logic(input: TokenStream2) -> TokenStream2 {
    let name = trees2(input).remove(0);
    let old = ravelin2::set_fallback2(parse2("const FALLBACK: u8 = 0;"));
    assert!(old.is_none(), "no fallback was set yet");
    let old = ravelin2::set_fallback2(parse2("const REPLACED: u8 = 0;"));
    let fallback = parse2("const FALLBACK: u8 = 0;").to_string();
    assert_eq!(old.map(|old| old.to_string()), Some(fallback));
    error!(&name, "an error, and the macro returns").emit();
    parse2(&format!("pub const {}: u8 = 1;", name))
}

/// `abort_bare!(A)`: aborts at A with no fallback set: the output is the
/// error alone.
#[ravelin]
#[proc_macro]
pub fn abort_bare(input: TokenStream) -> TokenStream {
    abort_bare_logic(input.into()).into()
}

fn abort_bare_logic(input: TokenStream2) -> TokenStream2 {
    abort!(input, "aborted without a fallback")
}

// -- called outside entry_point ---------------------------------------------------

/// `outside!(FUNCTION)`: not wrapped; calls FUNCTION of ravelin2.
#[proc_macro]
pub fn outside(input: TokenStream) -> TokenStream {
    let function = input.to_string();
    match function.as_str() {
        "emit" => error!(Span::call_site(), "emitted").emit(),
        "abort" => Diagnostic::error(Span::call_site(), "aborted").abort(),
        "abort_if_errors" => ravelin2::abort_if_errors(),
        "set_fallback" => drop(ravelin2::set_fallback(TokenStream::new())),
        "set_output_position" => ravelin2::set_output_position(ravelin2::OutputPosition::Items),
        "has_errors" => drop(ravelin2::has_errors()),
        _ => panic!("outside!(FUNCTION)"),
    }
    TokenStream::new()
}

// -- panics that are not ours -------------------------------------------------------

/// `panics!(KIND)`: an error at KIND, then a panic of that kind: `format`,
/// `any` (a `u8` payload), `nested` (in a wrapped helper).
#[ravelin]
#[proc_macro]
pub fn panics(input: TokenStream) -> TokenStream {
    let kind = input.to_string();
    error!(input, "recorded before the panic").emit();
    match kind.as_str() {
        "format" => panic!("boom: {} + {}", 40, 2),
        "any" => std::panic::panic_any(7u8),
        "nested" => panicking_helper(),
        _ => panic!("panics!(format|any|nested)"),
    }
}

#[ravelin(allow_not_macro)]
fn panicking_helper() -> TokenStream {
    panic!("the helper panicked")
}

/// `clean!()`: emits nothing; returns `pub const CLEAN: u8 = 4;`.
#[ravelin]
#[proc_macro]
pub fn clean(_input: TokenStream) -> TokenStream {
    clean_logic(_input.into()).into()
}

fn clean_logic(_input: TokenStream2) -> TokenStream2 {
    parse2("pub const CLEAN: u8 = 4;")
}

// -- nested entry points --------------------------------------------------------------

/// `nested!(A B C D)`: an error at A; a wrapped helper that errs at B and
/// returns `pub const HELPED: u8 = 5;`; a wrapped helper that sets
/// `pub const ABORTED: u8 = 6;` as its fallback and aborts at C; an error at
/// D; then it returns what the helpers returned.
#[ravelin]
#[proc_macro]
pub fn nested(input: TokenStream) -> TokenStream {
    let trees = trees(input);
    error!(&trees[0], "the macro, before its helpers").emit();
    let mut output = erring_helper(&trees[1]);
    output.extend(aborting_helper_with_fallback(&trees[2]));
    error!(&trees[3], "the macro, after its helpers").emit();
    output
}

#[ravelin(allow_not_macro)]
fn erring_helper(at: &TokenTree) -> TokenStream {
    error!(at, "the first helper").emit();
    parse("pub const HELPED: u8 = 5;")
}

#[ravelin(allow_not_macro)]
fn aborting_helper_with_fallback(at: &TokenTree) -> TokenStream {
    ravelin2::set_fallback(parse("pub const ABORTED: u8 = 6;"));
    // Only this helper's errors count here: the macro's error before it
    // does not abort the helper.
    ravelin2::abort_if_errors();
    abort!(at, "the second helper aborts")
}

// -- proc_macro_hack ------------------------------------------------------------------

/// `hack_errors!(TREES)`, declared in e2e-diagnostics-hack: an error at
/// each tree; the output stands in expression position.
#[ravelin]
#[proc_macro_hack]
pub fn hack_errors(input: TokenStream) -> TokenStream {
    for tree in input {
        error!(&tree, "hack: unexpected `{}`", tree).emit();
    }
    TokenStream::new()
}

/// `hack_value!(TREES)`: how many trees, as a `u8`.
#[ravelin]
#[proc_macro_hack]
pub fn hack_value(input: TokenStream) -> TokenStream {
    let count = input.into_iter().count() as u8;
    TokenTree::Literal(Literal::u8_suffixed(count)).into()
}

// -- expression position ----------------------------------------------------------------

/// `expr_errors!(TREES)`: an expression; an error at each tree, no
/// fallback, nothing returned.
#[ravelin]
#[proc_macro]
pub fn expr_errors(input: TokenStream) -> TokenStream {
    expr_errors_logic(input.into()).into()
}

fn expr_errors_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(ravelin2::OutputPosition::Expression);
    for tree in input {
        error!(&tree, "expression: unexpected `{}`", tree).emit();
    }
    ravelin2::abort_if_errors();
    parse2("0u8")
}

/// `expr_fallback!(TREES)`: an expression with the fallback `0u8`; an error
/// at each tree, then an abort.
#[ravelin]
#[proc_macro]
pub fn expr_fallback(input: TokenStream) -> TokenStream {
    expr_fallback_logic(input.into()).into()
}

fn expr_fallback_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(ravelin2::OutputPosition::Expression);
    ravelin2::set_fallback2(parse2("0u8"));
    for tree in input {
        error!(&tree, "with a fallback: unexpected `{}`", tree).emit();
    }
    ravelin2::abort_if_errors();
    parse2("1u8")
}

/// `expr_returned!(TREES)`: an expression; an error at each tree, then it
/// returns `2u8` all the same.
#[ravelin]
#[proc_macro]
pub fn expr_returned(input: TokenStream) -> TokenStream {
    expr_returned_logic(input.into()).into()
}

fn expr_returned_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(ravelin2::OutputPosition::Expression);
    for tree in input {
        error!(&tree, "returned: unexpected `{}`", tree).emit();
    }
    parse2("2u8")
}

// -- proc_macro2 and syn ----------------------------------------------------------------

/// `#[derive(Named)]` on a struct: syn parses it; every field must have a
/// plain path type, and an error covers each one that does not, from its
/// first token to its last. Aborts with syn's error on input that does not
/// parse, such as a union.
#[ravelin]
#[proc_macro_derive(Named)]
pub fn derive_named(input: TokenStream) -> TokenStream {
    derive_named_logic(input.into()).into()
}

fn derive_named_logic(input: TokenStream2) -> TokenStream2 {
    use quote::ToTokens;
    let input: syn::DeriveInput = match syn::parse2(input) {
        Ok(input) => input,
        Err(error) => abort!(error.span(), "syn: {}", error),
    };
    let data = match &input.data {
        syn::Data::Struct(data) => data,
        _ => abort!(input.ident.span(), "`Named` needs a struct"),
    };
    for field in &data.fields {
        if !matches!(field.ty, syn::Type::Path(_)) {
            let ty = TokenStream2::from(field.ty.to_token_stream());
            error!(ty, "not a path type: `{}`", field.ty.to_token_stream())
                .span_note(field.ident.as_ref().unwrap().span(), "in this field")
                .emit();
        }
    }
    ravelin2::abort_if_errors();
    let name = &input.ident;
    let text = name.to_string();
    quote::quote!(impl #name { pub const NAME: &'static str = #text; }).into()
}

/// `syn_expr!(EXPR)`: parses an expression with syn, aborting with syn's
/// error where it does not parse; returns the expression.
#[ravelin]
#[proc_macro]
pub fn syn_expr(input: TokenStream) -> TokenStream {
    syn_expr_logic(input.into()).into()
}

fn syn_expr_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(ravelin2::OutputPosition::Expression);
    match syn::parse2::<syn::Expr>(input) {
        Ok(expr) => quote::quote!(#expr).into(),
        Err(error) => abort!(error.span(), "syn: {}", error),
    }
}

// -- warnings never change what an expression means ---------------------------

/// `warn_place!(EXPR)`: an expression; a warning over EXPR, which it returns
/// as it is, a place where EXPR is one.
#[ravelin]
#[proc_macro]
pub fn warn_place(input: TokenStream) -> TokenStream {
    warn_place_logic(input.into()).into()
}

fn warn_place_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(ravelin2::OutputPosition::Expression);
    warning!(&input, "`{}` is returned as it is", input).emit();
    input
}

// -- a position declared in a helper ----------------------------------------------

/// `helper_position!(A B)`: a helper declares an expression output and errs
/// at A; the macro errs at B and returns `0u8`, declaring nothing.
#[ravelin]
#[proc_macro]
pub fn helper_position(input: TokenStream) -> TokenStream {
    let trees = trees(input);
    drop(declaring_helper(&trees[0]));
    error!(&trees[1], "the macro's own error").emit();
    parse("0u8")
}

#[ravelin(allow_not_macro)]
fn declaring_helper(at: &TokenTree) -> TokenStream {
    ravelin2::set_output_position(ravelin2::OutputPosition::Expression);
    error!(at, "the helper's error").emit();
    TokenStream::new()
}

// -- types and patterns -----------------------------------------------------------

/// `type_errors!(TREES)`: a type; an error at each tree, then an abort with
/// no fallback.
#[ravelin]
#[proc_macro]
pub fn type_errors(input: TokenStream) -> TokenStream {
    type_errors_logic(input.into()).into()
}

fn type_errors_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(ravelin2::OutputPosition::Type);
    for tree in input {
        error!(&tree, "type: unexpected `{}`", tree).emit();
    }
    ravelin2::abort_if_errors();
    parse2("u8")
}

/// `type_fallback!(TREES)`: a type with the fallback `u8`; an error at each
/// tree, then an abort.
#[ravelin]
#[proc_macro]
pub fn type_fallback(input: TokenStream) -> TokenStream {
    type_fallback_logic(input.into()).into()
}

fn type_fallback_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(ravelin2::OutputPosition::Type);
    ravelin2::set_fallback2(parse2("u8"));
    for tree in input {
        error!(&tree, "type with a fallback: unexpected `{}`", tree).emit();
    }
    ravelin2::abort_if_errors();
    parse2("u16")
}

/// `pattern_errors!(TREES)`: a pattern; an error at each tree, then an
/// abort with no fallback.
#[ravelin]
#[proc_macro]
pub fn pattern_errors(input: TokenStream) -> TokenStream {
    pattern_errors_logic(input.into()).into()
}

fn pattern_errors_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(ravelin2::OutputPosition::Pattern);
    for tree in input {
        error!(&tree, "pattern: unexpected `{}`", tree).emit();
    }
    ravelin2::abort_if_errors();
    parse2("_")
}

/// `pattern_fallback!(TREES)`: a pattern with the fallback `_`; an error at
/// each tree, then an abort.
#[ravelin]
#[proc_macro]
pub fn pattern_fallback(input: TokenStream) -> TokenStream {
    pattern_fallback_logic(input.into()).into()
}

fn pattern_fallback_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(ravelin2::OutputPosition::Pattern);
    ravelin2::set_fallback2(parse2("_"));
    for tree in input {
        error!(&tree, "pattern with a fallback: unexpected `{}`", tree).emit();
    }
    ravelin2::abort_if_errors();
    parse2("_")
}

// -- diagnostics while unwinding ----------------------------------------------------

/// Emits an error at `at`, sets `pub const UNWOUND: u8 = 7;` as the
/// fallback and calls `abort_if_errors`, when dropped while the thread
/// unwinds.
struct ReportsWhileUnwinding {
    at: TokenTree2,
}

impl Drop for ReportsWhileUnwinding {
    fn drop(&mut self) {
        if std::thread::panicking() {
            error!(&self.at, "emitted while unwinding").emit();
            drop(ravelin2::set_fallback2(parse2(
                "pub const UNWOUND: u8 = 7;",
            )));
            ravelin2::abort_if_errors();
        }
    }
}

/// `abort_with_guard!(A B)`: aborts at A while a guard that reports at B
/// is alive.
#[ravelin]
#[proc_macro]
pub fn abort_with_guard(input: TokenStream) -> TokenStream {
    abort_with_guard_logic(input.into()).into()
}

fn abort_with_guard_logic(input: TokenStream2) -> TokenStream2 {
    let trees = trees2(input);
    let _guard = ReportsWhileUnwinding {
        at: trees[1].clone(),
    };
    abort!(&trees[0], "the abort that unwinds")
}

/// `panic_with_guard!(A)`: panics while a guard that reports at A is alive.
#[ravelin]
#[proc_macro]
pub fn panic_with_guard(input: TokenStream) -> TokenStream {
    panic_with_guard_logic(input.into()).into()
}

fn panic_with_guard_logic(input: TokenStream2) -> TokenStream2 {
    let _guard = ReportsWhileUnwinding {
        at: trees2(input).remove(0),
    };
    panic!("a panic of its own")
}

// -- a thread the macro spawned -----------------------------------------------------

/// `from_thread!()`: calls `abort_if_errors` on a thread it spawned, with a
/// silent panic hook there, and reports that thread's panic message as an
/// error at the call site.
#[ravelin]
#[proc_macro]
pub fn from_thread(_input: TokenStream) -> TokenStream {
    from_thread_logic(_input.into()).into()
}

fn from_thread_logic(_input: TokenStream2) -> TokenStream2 {
    let previous = std::panic::take_hook();
    std::panic::set_hook(Box::new(|_| {}));
    let message = std::thread::spawn(|| {
        std::panic::catch_unwind(ravelin2::abort_if_errors)
            .err()
            .and_then(|payload| payload.downcast::<String>().ok())
    })
    .join()
    .expect("the thread catches its panic");
    std::panic::set_hook(previous);
    let message = message.map_or_else(|| "no panic".to_owned(), |message| *message);
    error!(SpanRange::call_site(), "the thread: {}", message).emit();
    TokenStream2::new()
}

/// Calls `abort!` at `at` when dropped while the thread unwinds.
struct AbortsWhileUnwinding {
    at: TokenTree2,
}

impl Drop for AbortsWhileUnwinding {
    fn drop(&mut self) {
        if std::thread::panicking() {
            abort!(&self.at, "aborted in a destructor");
        }
    }
}

/// `abort_in_drop!(A B)`: aborts at A while a guard that aborts at B is
/// alive.
#[ravelin]
#[proc_macro]
pub fn abort_in_drop(input: TokenStream) -> TokenStream {
    abort_in_drop_logic(input.into()).into()
}

fn abort_in_drop_logic(input: TokenStream2) -> TokenStream2 {
    let trees = trees2(input);
    let _guard = AbortsWhileUnwinding {
        at: trees[1].clone(),
    };
    abort!(&trees[0], "the abort that unwinds")
}

// -- hygiene of the user's spans ---------------------------------------------------

/// `warn_def_site!(A B)`: items; a warning at A's location with the
/// hygiene of `Span::def_site()`, and an error at B the same way.
#[cfg(feature = "def-site")]
#[ravelin]
#[proc_macro]
pub fn warn_def_site(input: TokenStream) -> TokenStream {
    ravelin2::set_output_position(ravelin2::OutputPosition::Items);
    let trees = trees(input);
    let warned = trees[0].span().resolved_at(Span::def_site());
    warning!(warned, "a warning with def-site hygiene").emit();
    let erred = trees[1].span().resolved_at(Span::def_site());
    error!(erred, "an error with def-site hygiene").emit();
    TokenStream::new()
}

include!("positions.rs");
include!("stops_and_panics.rs");
include!("truth.rs");
include!("cells.rs");

#[cfg(test)]
mod oracle;
