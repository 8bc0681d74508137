// The macros of the context table (tests/e2e/contexts.py): one for each
// output form and macro kind. Each errs at its first two input tokens and
// warns at the first, each message naming its token, so that every cell
// of a crate reports apart; what it returns, or falls back to, follows
// `=>` (a function-like macro) or is the item (a derive's `impl`, an
// attribute's item). Included at the crate root, where procedural macros
// must be.

/// The two errors and the warning of a cell, at `trees[0]` and `trees[1]`.
fn cell_report(trees: &[TokenTree2]) {
    error!(&trees[0], "cell: unexpected `{}`", trees[0]).emit();
    error!(&trees[1], "cell: unexpected `{}`", trees[1]).emit();
    warning!(&trees[0], "cell: a warning at `{}`", trees[0]).emit();
}

/// `A B => OUTPUT`: the trees before `=>`, and the stream after it.
fn cell_input(input: TokenStream2) -> (Vec<TokenTree2>, TokenStream2) {
    let trees = trees2(input);
    let arrow = trees
        .windows(2)
        .position(|pair| pair[0].to_string() == "=" && pair[1].to_string() == ">")
        .expect("`=>` in the cell's input");
    (
        trees[..arrow].to_vec(),
        trees[arrow + 2..].iter().cloned().collect(),
    )
}

/// The function-like macro of one output form: reports, then returns
/// OUTPUT (items) or stops with OUTPUT as its fallback (every other form).
fn cell_function_like(
    position: Option<ravelin2::OutputPosition>,
    input: TokenStream2,
) -> TokenStream2 {
    if let Some(position) = position {
        ravelin2::set_output_position(position);
    }
    let (trees, output) = cell_input(input);
    if position == Some(ravelin2::OutputPosition::Items) {
        cell_report(&trees);
        return output;
    }
    ravelin2::set_fallback2(output);
    cell_report(&trees);
    ravelin2::abort_if_errors();
    TokenStream2::new()
}

/// `cell_items!(A B => ITEMS)`: items.
#[ravelin]
#[proc_macro]
pub fn cell_items(input: TokenStream) -> TokenStream {
    cell_items_logic(input.into()).into()
}

fn cell_items_logic(input: TokenStream2) -> TokenStream2 {
    cell_function_like(Some(ravelin2::OutputPosition::Items), input)
}

/// `cell_expression!(A B => FALLBACK)`: an expression.
#[ravelin]
#[proc_macro]
pub fn cell_expression(input: TokenStream) -> TokenStream {
    cell_expression_logic(input.into()).into()
}

fn cell_expression_logic(input: TokenStream2) -> TokenStream2 {
    cell_function_like(Some(ravelin2::OutputPosition::Expression), input)
}

/// `cell_type!(A B => FALLBACK)`: a type.
#[ravelin]
#[proc_macro]
pub fn cell_type(input: TokenStream) -> TokenStream {
    cell_type_logic(input.into()).into()
}

fn cell_type_logic(input: TokenStream2) -> TokenStream2 {
    cell_function_like(Some(ravelin2::OutputPosition::Type), input)
}

/// `cell_pattern!(A B => FALLBACK)`: a pattern.
#[ravelin]
#[proc_macro]
pub fn cell_pattern(input: TokenStream) -> TokenStream {
    cell_pattern_logic(input.into()).into()
}

fn cell_pattern_logic(input: TokenStream2) -> TokenStream2 {
    cell_function_like(Some(ravelin2::OutputPosition::Pattern), input)
}

/// `cell_undeclared!(A B => FALLBACK)`: no position declared.
#[ravelin]
#[proc_macro]
pub fn cell_undeclared(input: TokenStream) -> TokenStream {
    cell_undeclared_logic(input.into()).into()
}

fn cell_undeclared_logic(input: TokenStream2) -> TokenStream2 {
    cell_function_like(None, input)
}

/// A derive of one output form: reports at the struct's name and the token
/// after it, and returns `impl NAME {}`.
fn cell_derive(position: Option<ravelin2::OutputPosition>, input: TokenStream2) -> TokenStream2 {
    if let Some(position) = position {
        ravelin2::set_output_position(position);
    }
    let trees = trees2(input);
    let at = trees
        .iter()
        .position(|tree| tree.to_string() == "struct")
        .expect("a struct");
    cell_report(&trees[at + 1..]);
    parse2(&format!("impl {} {{}}", trees[at + 1]))
}

/// `#[derive(CellItems)] struct NAME TOKEN ..`: items.
#[ravelin]
#[proc_macro_derive(CellItems)]
pub fn cell_items_derive(input: TokenStream) -> TokenStream {
    cell_items_derive_logic(input.into()).into()
}

fn cell_items_derive_logic(input: TokenStream2) -> TokenStream2 {
    cell_derive(Some(ravelin2::OutputPosition::Items), input)
}

/// `#[derive(CellUndeclared)] struct NAME TOKEN ..`: no position declared.
#[ravelin]
#[proc_macro_derive(CellUndeclared)]
pub fn cell_undeclared_derive(input: TokenStream) -> TokenStream {
    cell_undeclared_derive_logic(input.into()).into()
}

fn cell_undeclared_derive_logic(input: TokenStream2) -> TokenStream2 {
    cell_derive(None, input)
}

/// An attribute of one output form: reports at its two arguments and
/// stops, its item as the fallback.
fn cell_attribute(
    position: Option<ravelin2::OutputPosition>,
    args: TokenStream2,
    item: TokenStream2,
) -> TokenStream2 {
    if let Some(position) = position {
        ravelin2::set_output_position(position);
    }
    ravelin2::set_fallback2(item);
    cell_report(&trees2(args));
    ravelin2::abort_if_errors();
    TokenStream2::new()
}

/// `#[cell_items_attribute(A B)] ITEM`: items.
#[ravelin]
#[proc_macro_attribute]
pub fn cell_items_attribute(args: TokenStream, item: TokenStream) -> TokenStream {
    cell_items_attribute_logic(args.into(), item.into()).into()
}

fn cell_items_attribute_logic(args: TokenStream2, item: TokenStream2) -> TokenStream2 {
    cell_attribute(Some(ravelin2::OutputPosition::Items), args, item)
}

/// `#[cell_undeclared_attribute(A B)] ITEM`: no position declared.
#[ravelin]
#[proc_macro_attribute]
pub fn cell_undeclared_attribute(args: TokenStream, item: TokenStream) -> TokenStream {
    cell_undeclared_attribute_logic(args.into(), item.into()).into()
}

fn cell_undeclared_attribute_logic(args: TokenStream2, item: TokenStream2) -> TokenStream2 {
    cell_attribute(None, args, item)
}
