// Macros whose output's position is declared, not declared, or declared by
// a helper, for the cases about what each position's output shows.
// Included at the crate root, where procedural macros must be.

// -- errors that read like syn's ---------------------------------------------------

/// `items_errors!(A B ..)`: items; an error at A with a help, one at each
/// other tree, and `pub const ITEMS_KEPT: u8 = 1;`, which later code uses.
#[ravelin]
#[proc_macro]
pub fn items_errors(input: TokenStream) -> TokenStream {
    items_errors_logic(input.into()).into()
}

fn items_errors_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(ravelin2::OutputPosition::Items);
    let trees = trees2(input);
    error!(&trees[0], "items: unexpected `{}`", trees[0])
        .help("items take no input")
        .emit();
    for tree in &trees[1..] {
        error!(tree, "items: unexpected `{}`", tree).emit();
    }
    parse2("pub const ITEMS_KEPT: u8 = 1;")
}

/// `#[derive(ItemsDerive)]`: items; an error at the type's name, and
/// `impl NAME { pub const DERIVED: u8 = 3; }`.
#[ravelin]
#[proc_macro_derive(ItemsDerive)]
pub fn items_derive(input: TokenStream) -> TokenStream {
    items_derive_logic(input.into()).into()
}

fn items_derive_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(ravelin2::OutputPosition::Items);
    let name = struct_name(input);
    error!(&name, "derive: `{}` is not supported", name).emit();
    parse2(&format!("impl {} {{ pub const DERIVED: u8 = 3; }}", name))
}

/// `#[items_attribute(ARGS)]`: items; keeps the item and aborts at ARGS.
#[ravelin]
#[proc_macro_attribute]
pub fn items_attribute(args: TokenStream, item: TokenStream) -> TokenStream {
    items_attribute_logic(args.into(), item.into()).into()
}

fn items_attribute_logic(args: TokenStream2, item: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(ravelin2::OutputPosition::Items);
    ravelin2::set_fallback2(item.clone());
    if !args.is_empty() {
        abort!(args.clone(), "attribute: no arguments, found `{}`", args);
    }
    item
}

// -- a helper's position ------------------------------------------------------------

/// `#[derive(HelperDerive)]`: declares nothing; a helper that declares an
/// expression errs at the type's name, then the derive errs at its `struct`.
#[ravelin]
#[proc_macro_derive(HelperDerive)]
pub fn helper_derive(input: TokenStream) -> TokenStream {
    let trees = trees(input);
    let at = trees
        .iter()
        .position(|tree| tree.to_string() == "struct")
        .expect("a struct");
    drop(declaring_helper(&trees[at + 1]));
    error!(&trees[at], "the derive's own error").emit();
    TokenStream::new()
}

/// `#[helper_attribute(A B)]`: declares nothing; a helper that declares a
/// type errs at A, then the attribute errs at B and returns the item.
#[ravelin]
#[proc_macro_attribute]
pub fn helper_attribute(args: TokenStream, item: TokenStream) -> TokenStream {
    let trees = trees(args);
    drop(type_declaring_helper(&trees[0]));
    error!(&trees[1], "the attribute's own error").emit();
    item
}

#[ravelin(allow_not_macro)]
fn type_declaring_helper(at: &TokenTree) -> TokenStream {
    ravelin2::set_output_position(ravelin2::OutputPosition::Type);
    error!(at, "the type helper's error").emit();
    parse("u8")
}

/// `helper_warning!(A)`: an expression, declaring nothing; a helper that
/// declares items warns at A; returns `7u8`.
#[ravelin]
#[proc_macro]
pub fn helper_warning(input: TokenStream) -> TokenStream {
    drop(warning_helper(&trees(input)[0]));
    parse("7u8")
}

#[ravelin(allow_not_macro)]
fn warning_helper(at: &TokenTree) -> TokenStream {
    ravelin2::set_output_position(ravelin2::OutputPosition::Items);
    warning!(at, "the items helper's warning").emit();
    TokenStream::new()
}

// -- a position not declared --------------------------------------------------------

/// `undeclared_returns!(TREES)`: declares nothing; an error at each tree,
/// then returns `3u8`.
#[ravelin]
#[proc_macro]
pub fn undeclared_returns(input: TokenStream) -> TokenStream {
    undeclared_returns_logic(input.into()).into()
}

fn undeclared_returns_logic(input: TokenStream2) -> TokenStream2 {
    for tree in input {
        error!(&tree, "returns: unexpected `{}`", tree).emit();
    }
    parse2("3u8")
}

/// `undeclared_stops!(TREES)`: declares nothing; an error at each tree,
/// then a stop without a fallback.
#[ravelin]
#[proc_macro]
pub fn undeclared_stops(input: TokenStream) -> TokenStream {
    undeclared_stops_logic(input.into()).into()
}

fn undeclared_stops_logic(input: TokenStream2) -> TokenStream2 {
    for tree in input {
        error!(&tree, "stops: unexpected `{}`", tree).emit();
    }
    ravelin2::abort_if_errors();
    parse2("4u8")
}

/// `undeclared_println!(TREES)`: declares nothing; an error at each tree,
/// then returns the statement `::std::println!("x")`.
#[ravelin]
#[proc_macro]
pub fn undeclared_println(input: TokenStream) -> TokenStream {
    undeclared_println_logic(input.into()).into()
}

fn undeclared_println_logic(input: TokenStream2) -> TokenStream2 {
    for tree in input {
        error!(&tree, "println: unexpected `{}`", tree).emit();
    }
    parse2("::std::println!(\"x\")")
}

// -- warnings that cannot show --------------------------------------------------------

/// `warn_type!(A)`: the type `u8`, with a warning at A.
#[ravelin]
#[proc_macro]
pub fn warn_type(input: TokenStream) -> TokenStream {
    warn_type_logic(input.into()).into()
}

fn warn_type_logic(input: TokenStream2) -> TokenStream2 {
    ravelin2::set_output_position(ravelin2::OutputPosition::Type);
    warning!(&trees2(input)[0], "a warning in a type").emit();
    parse2("u8")
}
